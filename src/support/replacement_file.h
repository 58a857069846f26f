// A file written in place of another: the text goes into a new file in the same folder, which is
// renamed over the old name only once it is complete. A symlink or a hard link at the name is
// replaced, never written through, and a run that stops half-way leaves the old file as it was.
#pragma once

#include <cstdio>
#include <string>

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

  /// Starts replacing the file at path: a new, empty file beside it, open for writing. On
  /// failure, failure() tells why and note() holds the line that says so (empty when the
  /// caller's own message is all there is to say).
  bool open(const char* path);

  /// The stream of the new file; null when it is not open.
  FILE* stream() const { return stream_; }

  /// Writes the new file out and renames it over the old name; false (the old file left as it
  /// was, the new one removed) when a write, the close or the rename failed.
  bool commit();

  replacement_failure_t failure() const { return failure_; }
  const std::string& note() const { return note_; }

 private:
  void discard();

  std::string path_;
  std::string temp_path_;
  FILE* stream_ = nullptr;
  replacement_failure_t failure_ = replacement_failure_t::none;
  std::string note_;
};
