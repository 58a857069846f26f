// SPDX-License-Identifier: Apache-2.0
// A file written in place of another. The text goes into a new file in the same folder, under a
// random name, which is renamed over the old name only once it is complete: a symlink or a hard
// link at the name is replaced, never written through, and a run that stops half-way leaves the
// old file as it was. The new file keeps the old one's permissions, owner and group.
//
// Where no new file can take the old one's place with its owner and group (a folder that may not
// be written, a file of another user in a shared folder), a regular file that may be written is
// written in place instead, as a plain write would: opened without following a link and without
// blocking, checked to be the same regular file, then emptied. A link is never written through,
// and a FIFO, a device, a folder or a socket at the name is refused.
//
// While the new file exists its name is in the table of temporary files
// (support/temporary_files), so that a signal that ends the process removes it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace stplan::core {

// Why a replacement could not be started or completed.
enum class replacement_failure_t {
  none,
  refused,        // the name holds something other than a regular file or a symlink
  cannot_write,   // the folder or the file is not writable, a write or the rename failed
  out_of_memory,  // the stream could not be allocated
};

// The replacement of one file; the new file is removed unless it was committed.
class replacement_file_t {
 public:
  replacement_file_t() = default;
  replacement_file_t(const replacement_file_t&) = delete;
  replacement_file_t& operator=(const replacement_file_t&) = delete;
  ~replacement_file_t();

  /// Starts replacing the file at path: a new, empty file beside it (or the old one emptied, as
  /// above), open for writing. On failure, failure() tells why and note() holds the line that
  /// says so.
  bool open(const char* path);

  /// The stream of the file being written; null when it is not open.
  FILE* stream() const { return stream_; }

  /// Writes text to the stream; false when it is not open or the write failed (the reason is
  /// kept for note()).
  bool write(std::string_view text);

  /// Writes the file out and closes it, without renaming it yet; false (the new file removed)
  /// when a write or the close failed. So that several files can be completed first and then
  /// all renamed.
  bool complete();

  /// Completes the file if it is not yet and renames it over the old name; false (the old file
  /// left as it was, the new one removed) when a write, the close or the rename failed.
  bool commit();

  /// Whether the old file is being written in place rather than replaced.
  bool in_place() const { return in_place_; }

  replacement_failure_t failure() const { return failure_; }

  /// "PATH: REASON\n" after a failure (empty when memory ran out).
  const std::string& note() const { return note_; }

  /// The REASON of note() alone.
  const std::string& reason() const { return reason_; }

 private:
  void discard();
  void fail(replacement_failure_t failure, const std::string& reason);
  bool open_in_place(unsigned long long device, unsigned long long inode);
  bool stream_of(int fd);

  std::string path_;
  std::string temp_path_;
  int temp_slot_ = -1;  // the temporary's slot in the table of temporary files
  FILE* stream_ = nullptr;
  bool in_place_ = false;
  bool completed_ = false;
  int write_error_ = 0;  // errno of the first failed write
  replacement_failure_t failure_ = replacement_failure_t::none;
  std::string note_;
  std::string reason_;
};

/// Whether path names a regular file (not a symlink) that this process may write and that holds
/// exactly text: a writer may then leave it alone.
bool writable_file_holds(const char* path, std::string_view text);

}  // namespace stplan::core
