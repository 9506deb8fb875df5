// shell/texts.hpp - the texts the shell shows itself: window title, tray tooltip and menu items.
//
// Looked up in the translation catalogue in the given language (the process's UI language, see
// platform/ui_language.hpp), falling back to Spanish.
//
// Lives on: any thread.
#pragma once

#include <string>
#include <string_view>

namespace qv::app::shell {

struct ShellTexts {
  std::string window_title;  // "agent:shell.window_title"
  std::string tray_tooltip;  // "agent:tray.tooltip"
  std::string tray_open;     // "agent:tray.open", the menu item "open"
  std::string tray_quit;     // "agent:tray.quit", the menu item "quit"

  friend bool operator==(const ShellTexts&, const ShellTexts&) = default;
};

[[nodiscard]] ShellTexts shell_texts(std::string_view language);

}  // namespace qv::app::shell
