// qv/keys_inject/recording_backend.hpp - an input backend for tests that records what it is asked.
//
// Every operation appends one line to a shared `RecordingLog` and answers as the macOS backend
// would (mac_events.hpp): "key ctrl down 0x40000" (key, direction, the event's modifier flags),
// "button left down 1" (the mouse event type), "move 110,195 6" (the pointer's new position and
// the move or drag type), "text 20,20,5" (the UTF-16 chunks). Keys without a macOS code fail with
// UnsupportedKey. The log's other members script the permission, the application in front and the
// process's elevation. Tests and benchmarks only.
//
// Lives on: the backend on the worker's thread; the log on any thread (its lines are guarded).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/keys_inject/input_backend.hpp"
#include "qv/keys_inject/mac_events.hpp"

namespace qv::keys_inject {

class RecordingLog {
 public:
  // Set before the worker starts.
  std::optional<std::string> untrusted_hint;  // set: accessibility_trusted fails with it
  std::optional<FrontApp> front;
  bool self_elevated = false;

  void add(std::string line);
  [[nodiscard]] std::vector<std::string> lines() const;
  // Blocks until at least `count` lines were recorded or `limit` passed; false on the limit.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class RecordingBackend final : public InputBackend {
 public:
  explicit RecordingBackend(std::shared_ptr<RecordingLog> log) : log_(std::move(log)) {}

  [[nodiscard]] std::expected<void, BackendError> post_key(Key key, bool down) override;
  [[nodiscard]] std::expected<void, BackendError> post_mouse_button(MouseButton button, bool down) override;
  [[nodiscard]] std::expected<void, BackendError> post_mouse_move(std::int32_t x, std::int32_t y,
                                                                  bool relative) override;
  [[nodiscard]] std::expected<void, BackendError> type_text(std::string_view text) override;
  [[nodiscard]] std::optional<FrontApp> frontmost_app() override { return log_->front; }
  [[nodiscard]] std::expected<void, std::string> accessibility_trusted() override;
  [[nodiscard]] bool self_elevated() override { return log_->self_elevated; }

 private:
  std::shared_ptr<RecordingLog> log_;
  MacEventModel mac_;
  std::int32_t x_ = 100;
  std::int32_t y_ = 200;
};

}  // namespace qv::keys_inject
