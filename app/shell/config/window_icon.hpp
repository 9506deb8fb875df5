// shell/config/window_icon.hpp - the application's window icon, drawn by the program itself.
//
// 32 x 32 straight RGBA (4,096 bytes): a dark disc holding a gold ring with a short tail to the
// lower right, the letter "Q" of the wordmark, with smooth edges and transparent corners. The
// shell gives it to the main window, so the desktop shows it in the task bar and window switcher.
//
// Lives on: any thread (pure function).
#pragma once

#include "qv/shell/image.hpp"

namespace qv::app::shell_config {

inline constexpr int kWindowIconSide = 32;

[[nodiscard]] qv::shell::RgbaImage window_icon();

}  // namespace qv::app::shell_config
