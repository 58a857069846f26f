// SPDX-License-Identifier: Apache-2.0
// Opening and reading an input file safely: the open never blocks (a FIFO or a device at the
// name is refused, not waited on), only regular files are read (a symlink to one is fine), and a
// read holds no more than the file's bytes. Failures are told apart, so that memory running out
// is never reported as a file that could not be opened. Nothing here allocates but the contents.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "support/fault_record.h"

namespace stplan::core {

// Why an input could not be read.
enum class input_failure_t {
  none,           // read
  cannot_open,    // no such file, no permission, ...: the reader's own message says it
  not_regular,    // a FIFO, a device, a folder, a socket at the name
  read_error,     // the system refused a read
  out_of_memory,  // the contents do not fit in memory
};

// Why an input could not be read, with what a message tells of it.
struct input_failure_note_t {
  input_failure_t failure = input_failure_t::none;
  const char* kind = nullptr;  // not_regular: "a FIFO", "a folder", ...
  int error = 0;               // read_error: the system's error number
};

// An open input file: its descriptor, closed when the handle goes.
class input_file_t {
 public:
  input_file_t() = default;
  explicit input_file_t(int fd) : fd_(fd) {}
  input_file_t(input_file_t&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  input_file_t& operator=(input_file_t&& other) noexcept;
  input_file_t(const input_file_t&) = delete;
  input_file_t& operator=(const input_file_t&) = delete;
  ~input_file_t();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

/// Opens path for reading without blocking and without side effects on devices; refused
/// (with note telling why) unless it is, or links to, a regular file.
input_file_t open_input_file(const char* path, input_failure_note_t& note);

/// Reads up to size bytes from the file's current position into buffer, going on after
/// interruptions; returns the number read (less than size only at the end of the file), or -1
/// on a read error (errno tells which).
long long read_input_bytes(const input_file_t& file, char* buffer, std::size_t size);

/// read_input_bytes from the file's offset instead of its position, which it leaves where it
/// was (so that several threads may read one file).
long long read_input_bytes_at(const input_file_t& file, char* buffer, std::size_t size,
                              std::size_t offset);

/// The size an open file reports, or 0 when it reports none.
std::size_t reported_input_size(const input_file_t& file);

/// Reads the whole of the regular file at path into contents (replacing them); on failure the
/// contents are empty and the note tells why.
input_failure_note_t read_whole_input(const char* path, std::string& contents);

/// Writes the line that tells why path could not be read to err: "PATH: not a regular file (a
/// FIFO)", a read error, or that memory ran out. Nothing for none and cannot_open, which the
/// readers' own "could not open" messages tell.
void write_input_failure(FILE* err, const char* path, const input_failure_note_t& note);

/// Notes into sink the fault of an input of file that could not be read, in the words of the
/// data checker ("cannot be opened", "not a regular file (a FIFO)", "cannot be read: ..."), or
/// that memory ran out; nothing for none.
void note_unread_input(fault_t* sink, fault_file_t file, const input_failure_note_t& note);

/// The kind of a file that is not a regular one (its stat mode), as messages name it: "a FIFO",
/// "a folder", "a character device" and so on.
const char* file_kind_name(unsigned int mode);

}  // namespace stplan::core
