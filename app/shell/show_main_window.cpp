// shell/show_main_window.cpp - bring the main window forward, ignoring what fails.
#include "shell/window_port.hpp"

namespace qv::app::shell {

void show_main_window(WindowPort& windows) {
  if (!windows.has_window(kMainWindow)) return;
  // Each step is best effort: a window that cannot be unminimized may still be shown and focused.
  static_cast<void>(windows.unminimize(kMainWindow));
  static_cast<void>(windows.show(kMainWindow));
  static_cast<void>(windows.focus(kMainWindow));
}

}  // namespace qv::app::shell
