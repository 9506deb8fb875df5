// tests/e2e/key_window.hpp - a window of the test that holds the keyboard focus and hears keys.
//
// `open` maps a small top-level window on the display named by DISPLAY and gives it the input
// focus; `focus` takes the focus back (another program's window may have taken it). `next_key`
// waits for the next key press or release the window receives, with the moment it was read;
// repeats of a held key are not reported as releases.
//
// Lives on: the test's thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace qv::app::main::e2e {

struct KeySeen {
  std::string key;  // the keysym's name ("a")
  bool pressed = false;
  std::chrono::steady_clock::time_point at;
};

class KeyWindow {
 public:
  // Nothing when DISPLAY is unset or the server cannot be reached.
  [[nodiscard]] static std::unique_ptr<KeyWindow> open();
  ~KeyWindow();
  KeyWindow(const KeyWindow&) = delete;
  KeyWindow& operator=(const KeyWindow&) = delete;

  void focus();
  // Nothing when no key event arrived before the deadline.
  [[nodiscard]] std::optional<KeySeen> next_key(std::chrono::milliseconds limit);

  struct Impl;

 private:
  explicit KeyWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::app::main::e2e
