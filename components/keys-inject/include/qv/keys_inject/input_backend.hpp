// qv/keys_inject/input_backend.hpp - the port through which input steps reach the operating system.
//
// An `InputBackend` performs single input steps (a key, a mouse button, a pointer move, a text),
// names the application in front and says whether this process may inject input at all. The
// worker (input_worker.hpp) is its only caller and calls it with the shared state's lock held, so
// an implementation needs no locking of its own. Linux has the XTest backend (xtest_backend.hpp);
// tests use the recording backend (recording_backend.hpp).
//
// Lives on: whichever thread holds the lock of the `InputShared` that owns it ("live-input").
// Errors: qv::keys_inject::BackendError.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qv/keys_inject/input_action.hpp"
#include "qv/keys_inject/key.hpp"

namespace qv::keys_inject {

// Values are only ever appended.
enum class BackendErrorKind : std::uint8_t { Unsupported, UnsupportedKey, PermissionDenied, Os, Panic };

// Why one backend operation failed.
struct BackendError {
  BackendErrorKind kind = BackendErrorKind::Unsupported;
  // UnsupportedKey: the key's canonical name; PermissionDenied: the hint; Os: the system call that
  // failed; Panic: what went wrong.
  std::string detail;

  // "INPUT_UNSUPPORTED", "INPUT_UNSUPPORTED_KEY", "INPUT_PERMISSION_DENIED", "INPUT_OS", "INPUT_PANIC".
  [[nodiscard]] std::string_view code() const noexcept;

  friend bool operator==(const BackendError&, const BackendError&) = default;
};

// The application in front.
struct FrontApp {
  std::string name;                  // its executable's file name
  std::optional<std::string> title;  // its window title, when the platform tells it
  std::optional<bool> elevated;      // whether it runs with raised privileges, when known
  friend bool operator==(const FrontApp&, const FrontApp&) = default;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  [[nodiscard]] virtual std::expected<void, BackendError> post_key(Key key, bool down) = 0;
  [[nodiscard]] virtual std::expected<void, BackendError> post_mouse_button(MouseButton button, bool down) = 0;
  // With `relative`, (x, y) is added to the pointer's position; otherwise it is the screen point.
  [[nodiscard]] virtual std::expected<void, BackendError> post_mouse_move(std::int32_t x, std::int32_t y,
                                                                          bool relative) = 0;
  // Types `text` (UTF-8) as characters, whatever the keyboard layout; an empty text posts nothing.
  [[nodiscard]] virtual std::expected<void, BackendError> type_text(std::string_view text) = 0;
  // None when no application is in front or its name cannot be read.
  [[nodiscard]] virtual std::optional<FrontApp> frontmost_app() = 0;
  // Nothing when input may be injected; otherwise the hint key the UI shows to fix it.
  [[nodiscard]] virtual std::expected<void, std::string> accessibility_trusted() = 0;
  [[nodiscard]] virtual bool self_elevated() { return false; }
};

}  // namespace qv::keys_inject
