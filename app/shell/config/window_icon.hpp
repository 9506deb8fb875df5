// shell/config/window_icon.hpp - the application's window icon, drawn by the program itself.
//
// 32 x 32 straight RGBA (4,096 bytes): a dark disc holding a gold ring with a short tail to the
// lower right, the letter "Q" of the wordmark, with smooth edges and transparent corners. The
// shell gives it to the main window, so the desktop shows it in the task bar and window switcher.
// The same drawing at any side gives the installed icons (16 to 512 pixels, made at build time).
//
// Lives on: any thread (pure function).
#pragma once

#include "qv/shell/image.hpp"

namespace qv::app::shell_config {

inline constexpr int kWindowIconSide = 32;

// `side` pixels square, at least 1.
[[nodiscard]] qv::shell::RgbaImage window_icon(int side = kWindowIconSide);

}  // namespace qv::app::shell_config
