// fake/recording_backend.cpp - the recording input backend of the tests.
#include "qv/keys_inject/recording_backend.hpp"

#include <fmt/format.h>

namespace qv::keys_inject {
namespace {

// Records each input operation as one text line in a log shared with the test, taking event types
// and flags from the macOS model so the lines show what that backend would post. The log's mutex
// guards the lines, and each addition wakes the threads waiting for a count.
std::string_view button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "left";
    case MouseButton::Right:
      return "right";
    case MouseButton::Middle:
      return "middle";
  }
  return "left";
}

}  // namespace

void RecordingLog::add(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  changed_.notify_all();
}

std::vector<std::string> RecordingLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool RecordingLog::wait_for(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting, so lines already recorded count and a spurious wake-up
  // does not end the wait.
  return changed_.wait_for(lock, limit, [&] { return lines_.size() >= count; });
}

std::expected<void, BackendError> RecordingBackend::post_key(Key key, bool down) {
  auto event = mac_.key(key, down);
  if (!event) {
    // An unsupported key returns before logging, so a failed press leaves no line.
    return std::unexpected(event.error());
  }
  log_->add(fmt::format("key {} {} {:#x}", key_name(key), down ? "down" : "up", event->flags));
  return {};
}

std::expected<void, BackendError> RecordingBackend::post_mouse_button(MouseButton button, bool down) {
  const MacMouseEvent event = mac_.button(button, down);
  log_->add(fmt::format("button {} {} {}", button_name(button), down ? "down" : "up", event.type));
  return {};
}

std::expected<void, BackendError> RecordingBackend::post_mouse_move(std::int32_t x, std::int32_t y, bool relative) {
  // The position persists between calls: from the initial 100,200 a relative 10,-5 gives 110,195.
  x_ = relative ? x_ + x : x;
  y_ = relative ? y_ + y : y;
  log_->add(fmt::format("move {},{} {}", x_, y_, mac_.move().type));
  return {};
}

std::expected<void, BackendError> RecordingBackend::type_text(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  std::string sizes;
  for (const std::u16string& chunk : utf16_chunks(text)) {
    // The comma comes before every size but the first, so 45 units give "20,20,5".
    sizes += sizes.empty() ? "" : ",";
    sizes += std::to_string(chunk.size());
  }
  log_->add("text " + sizes);
  return {};
}

std::expected<void, std::string> RecordingBackend::accessibility_trusted() {
  if (log_->untrusted_hint) {
    return std::unexpected(*log_->untrusted_hint);
  }
  return {};
}

}  // namespace qv::keys_inject
