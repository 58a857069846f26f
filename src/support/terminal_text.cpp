// SPDX-License-Identifier: Apache-2.0
#include "support/terminal_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace stplan::core {

namespace {

// The parameter is unsigned because bytes from 0x80 up would be negative in a signed char, compare
// below 0x20 and have UTF-8 letters escaped.
bool is_c0_control(unsigned char c) {
  return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f;
}

// Whether text[i] begins a C1 control as UTF-8 writes it: 0xC2 then 0x80..0x9F.
bool is_c1_control(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

void append_escape(std::string& shown, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  shown += "\\x";
  shown += kHex[c >> 4];
  shown += kHex[c & 15];
}

// Writes all of text to fd, going on after interruptions; false on an error.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only part of the text, so the rest goes round again.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

ssize_t write_escaped(void* cookie, const char* data, size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  // The escaped copy allocates, and no exception may pass through the C library that calls this
  // function.
  try {
    if (!write_all(fd, escape_controls(std::string_view(data, size)))) return -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
  // Counts the caller's bytes, not the longer escaped ones: a lone 0x1b goes out as the four
  // characters \x1b but is reported as 1.
  return static_cast<ssize_t>(size);
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_c0_control(c)) {
      append_escape(shown, c);
    } else if (is_c1_control(text, i)) {
      append_escape(shown, c);
      // Steps over the second byte too, so 0xc2 0x9b becomes \xc2\x9b and the loop resumes after
      // the pair.
      append_escape(shown, static_cast<unsigned char>(text[++i]));
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string shown_on(FILE* stream, std::string_view text) {
  // A null stream, or one without a descriptor, gives -1 and so counts as no terminal.
  const int fd = stream != nullptr ? ::fileno(stream) : -1;
  if (fd >= 0 && ::isatty(fd) == 1) return escape_controls(text);
  return std::string(text);
}

FILE* open_escaping_stream(int fd, bool unbuffered) {
  // The close member stays null, so fclose flushes the stream but leaves fd open.
  cookie_io_functions_t functions{};
  functions.write = write_escaped;
  // The descriptor itself travels as the cookie, so there is nothing to allocate or free.
  FILE* const stream = ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w",
                                     functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, unbuffered ? _IONBF : _IOLBF, 0);
  return stream;
}

terminal_streams_t::terminal_streams_t() {
  if (::isatty(STDOUT_FILENO) == 1) {
    // On failure out_ keeps stdout, and text then goes out unescaped.
    if (FILE* const escaping = open_escaping_stream(STDOUT_FILENO, false)) out_ = escaping;
  }
  if (::isatty(STDERR_FILENO) == 1) {
    if (FILE* const escaping = open_escaping_stream(STDERR_FILENO, true)) err_ = escaping;
  }
}

// Each member returns to its standard stream once closed, so a second call, such as the
// destructor's, closes nothing twice.
bool terminal_streams_t::close() {
  bool written = true;
  if (out_ != stdout) {
    written = std::fclose(out_) == 0 && written;
    out_ = stdout;
  }
  if (err_ != stderr) {
    written = std::fclose(err_) == 0 && written;
    err_ = stderr;
  }
  return written;
}

}  // namespace stplan::core
