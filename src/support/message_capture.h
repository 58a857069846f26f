// SPDX-License-Identifier: Apache-2.0
// A stream that collects the messages a reader writes, to be shown as notes: the first few of a
// flood of identical messages are kept with the count of the rest, and the text kept is bounded,
// so an input that makes a reader repeat itself a billion times costs a count, not gigabytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace stplan::core {

// What the stream has been given so far, condensed.
struct message_log_t {
  std::string text;            // the messages kept, in order
  std::string last;            // the latest message
  int kept_copies = 0;         // copies of last kept in text
  uint64_t repeats = 0;        // copies of last beyond those kept
  uint64_t dropped_bytes = 0;  // bytes not kept once the text reached its bound
  static constexpr int KEPT_COPIES = 3;
  static constexpr std::size_t MAX_TEXT = std::size_t{1} << 16;
};

// A stream over a message log, used as memory_stream_t is; each write of the unbuffered stream
// is one message. The planner itself never uses it; it is built on glibc's fopencookie.
struct message_capture_t {
  message_capture_t();
  message_capture_t(const message_capture_t&) = delete;
  message_capture_t& operator=(const message_capture_t&) = delete;
  ~message_capture_t();

  /// The messages so far (with the count of each flood's rest); empty when the stream could not
  /// be created.
  std::string text();

  std::unique_ptr<message_log_t> log;
  FILE* file = nullptr;  // null when it could not be created
};

/// Adds bytes written to the log: a write that repeats the latest message (once or many times
/// over) is counted, any other is kept while the log's text has room.
void log_message(message_log_t& log, const char* bytes, std::size_t size);

/// The log's text with the count of the latest flood's rest.
std::string log_text(const message_log_t& log);

}  // namespace stplan::core
