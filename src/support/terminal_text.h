// SPDX-License-Identifier: Apache-2.0
// Text shown on a terminal: a name (a folder given on the command line, a file in it) may hold
// control characters that a terminal would act on (clear the screen, set its title, move the
// cursor, hide what follows). Written to a terminal, every such character is shown as \xHH
// instead; written to a file or a pipe, text is left exactly as it is, for the programs that
// read it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace stplan::core {

/// text with every control character but the line break and the tab (C0, DEL, and the C1
/// controls as UTF-8 writes them) as \xHH.
std::string escape_controls(std::string_view text);

/// text as it may be written to stream: escape_controls(text) when stream is a terminal, else
/// text itself.
std::string shown_on(FILE* stream, std::string_view text);

/// A stream that writes what is written to it to the descriptor fd, with escape_controls
/// applied, line-buffered (unbuffered when unbuffered is set); for a program whose messages go
/// to a terminal. Null when it cannot be made. Close it (fclose) before the program ends.
FILE* open_escaping_stream(int fd, bool unbuffered);

/// Standard output and standard error, or in place of each that is a terminal an escaping
/// stream over it; the escaping streams are closed with the object.
class terminal_streams_t {
 public:
  terminal_streams_t();
  terminal_streams_t(const terminal_streams_t&) = delete;
  terminal_streams_t& operator=(const terminal_streams_t&) = delete;
  ~terminal_streams_t() { close(); }

  FILE* out() const { return out_; }
  FILE* err() const { return err_; }

  /// Flushes and closes the escaping streams (the standard ones are left to the exit checks);
  /// false when writing to the terminal failed.
  bool close();

 private:
  FILE* out_ = stdout;
  FILE* err_ = stderr;
};

}  // namespace stplan::core
