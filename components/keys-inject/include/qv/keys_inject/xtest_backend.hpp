// qv/keys_inject/xtest_backend.hpp - the Linux input backend: X11 with the XTest extension.
//
// Keys go by keysym to the keycode the keymap gives it; a keysym the keymap lacks (and every
// character of a typed text, as a Unicode keysym) is put on a spare keycode, which keeps it until
// the keycode is needed for another one, and every spare keycode is emptied again when the backend
// goes. Buttons, absolute and relative pointer motion use the XTest calls. `frontmost_app` reads
// `_NET_ACTIVE_WINDOW`, then that window's `_NET_WM_PID` (the executable's file name from /proc)
// and `_NET_WM_NAME`. Without a display or without XTest, `accessibility_trusted` answers the hint
// kXTestHint and every post fails with PermissionDenied, so a headless agent keeps running.
//
// Lives on: the thread holding the input worker's lock (one X connection, used by one thread at a time).
#pragma once

#include <memory>
#include <string_view>

#include "qv/keys_inject/input_backend.hpp"

namespace qv::keys_inject {

inline constexpr std::string_view kXTestHint = "INPUT_HINT_LINUX_XTEST";

// Opens the display named by DISPLAY (or `display_name` when not empty).
[[nodiscard]] std::unique_ptr<InputBackend> new_input_backend(std::string_view display_name = {});

}  // namespace qv::keys_inject
