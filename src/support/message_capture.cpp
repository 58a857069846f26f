// SPDX-License-Identifier: Apache-2.0
#include "support/message_capture.h"

#include <sys/types.h>

#include <cstring>

namespace stplan::core {

namespace {

// True when bytes are unit repeated a whole number of times.
bool repeats_unit(const char* bytes, std::size_t size, const std::string& unit) {
  if (unit.empty() || size % unit.size() != 0) return false;
  if (std::memcmp(bytes, unit.data(), unit.size()) != 0) return false;
  // Each stretch equals the one before it, so all equal the first.
  return std::memcmp(bytes + unit.size(), bytes, size - unit.size()) == 0;
}

// Text kept, within the bound.
void keep(message_log_t& log, const char* bytes, std::size_t size) {
  const std::size_t room =
      log.text.size() < message_log_t::MAX_TEXT ? message_log_t::MAX_TEXT - log.text.size() : 0;
  const std::size_t kept = size < room ? size : room;
  log.text.append(bytes, kept);
  log.dropped_bytes += size - kept;
}

std::string rest_note(const message_log_t& log) {
  if (log.repeats == 0) return {};
  std::string note = " [and ";
  note += std::to_string(log.repeats);
  note += " more of \"";
  note += log.last;
  note += "\"]\n";
  return note;
}

}  // namespace

void log_message(message_log_t& log, const char* bytes, std::size_t size) {
  if (size == 0) return;
  if (repeats_unit(bytes, size, log.last)) {
    // The first copies of a flood are kept as they came; the rest is counted.
    const uint64_t copies = size / log.last.size();
    const uint64_t room = message_log_t::KEPT_COPIES - log.kept_copies;
    const uint64_t kept = copies < room ? copies : room;
    for (uint64_t i = 0; i < kept; ++i) keep(log, log.last.data(), log.last.size());
    log.kept_copies += static_cast<int>(kept);
    log.repeats += copies - kept;
    return;
  }
  log.text += rest_note(log);
  log.repeats = 0;
  // A long message is kept in part, and its repeats are not looked for.
  log.last.assign(bytes, size < 256 ? size : 0);
  log.kept_copies = 1;
  keep(log, bytes, size);
}

std::string log_text(const message_log_t& log) {
  std::string text = log.text + rest_note(log);
  if (log.dropped_bytes > 0) {
    text += '[';
    text += std::to_string(log.dropped_bytes);
    text += " more bytes of messages left out]\n";
  }
  return text;
}

message_capture_t::message_capture_t() : log(std::make_unique<message_log_t>()) {
  cookie_io_functions_t functions{};
  functions.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
    try {
      log_message(*static_cast<message_log_t*>(cookie), bytes, size);
    } catch (...) {
      return -1;
    }
    return static_cast<ssize_t>(size);
  };
  file = fopencookie(log.get(), "w", functions);
  // Unbuffered: each message comes as one write.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
}

message_capture_t::~message_capture_t() {
  if (file != nullptr) std::fclose(file);
}

std::string message_capture_t::text() {
  if (file == nullptr || std::fflush(file) != 0) return {};
  return log_text(*log);
}

}  // namespace stplan::core
