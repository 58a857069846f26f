// SPDX-License-Identifier: Apache-2.0
// Where a batch's records go: standard output, or a file FILE written under a temporary name
// beside it and renamed over it once the batch is complete. Each record goes out as one whole
// line with one write, as soon as it is in order, so a batch stopped at any moment leaves whole
// lines. SIGINT, SIGTERM and SIGHUP while a file is written keep its records under
// FILE.interrupted (no temporary name stays behind), say so on standard error, and then end the
// process as the signal would have.
#pragma once

#include <string>

class record_output_t {
 public:
  record_output_t() = default;
  record_output_t(const record_output_t&) = delete;
  record_output_t& operator=(const record_output_t&) = delete;
  /// Removes the temporary file of a batch that did not finish.
  ~record_output_t();

  /// Opens name ("-": standard output). A name that holds a regular file, or none, is written
  /// under a temporary name beside it; a FIFO or a device is written directly. False with error
  /// saying why it cannot be written.
  bool open(const std::string& name, std::string& error);

  /// Writes line and a line break with one write (going on after a short one); false after a
  /// failed write, and every later call is false too.
  bool write_line(std::string line);

  /// Completes the file: closes it and renames it over its name. False with error when a write,
  /// the close or the rename failed (the temporary file is then removed).
  bool finish(std::string& error);

 private:
  void discard();

  std::string name_;  // as given
  std::string path_;  // where it is renamed to
  std::string temp_;  // the temporary file; empty when written directly
  int fd_ = -1;
  bool owned_ = false;  // fd_ is ours to close
  int write_error_ = 0;
};
