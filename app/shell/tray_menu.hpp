// shell/tray_menu.hpp - the tray icon "main", its two-item menu, the window title, and keeping
// them in the current UI language.
//
// The menu holds "open" ("agent:tray.open") and "quit" ("agent:tray.quit"), enabled, without
// shortcuts; the tooltip is "agent:tray.tooltip"; the main window's title "agent:shell.window_title".
// `refresh_shell_texts` replaces the tray's menu (identifiers unchanged, so the click handler
// still works) and tooltip and sets the title again; a missing tray or window is skipped and
// nothing is reported. The application menu keeps the desktop's default, except that a
// predefined quit item at the end of the first submenu becomes the item "app-quit"
// ("agent:tray.quit", "CmdOrCtrl+Q").
//
// Lives on: any thread; the shell carries the changes out on its main thread.
#pragma once

#include <string_view>
#include <vector>

#include "qv/shell/menu.hpp"
#include "qv/shell/shell_host.hpp"
#include "qv/shell/tray.hpp"
#include "shell/texts.hpp"

namespace qv::app::shell {

inline constexpr std::string_view kMainTray = "main";
inline constexpr std::string_view kAppQuitItem = "app-quit";
inline constexpr int kTrayIconSide = 44;

[[nodiscard]] std::vector<qv::shell::MenuItem> build_tray_menu(const ShellTexts& texts);

// The tray icon's image: 44 x 44 straight RGBA (7744 bytes), a dark disc with a light ring.
[[nodiscard]] qv::shell::TrayImage tray_icon_image();

void set_main_window_title(qv::shell::ShellHost& shell);

void refresh_shell_texts(qv::shell::ShellHost& shell);

// The default application menu with its quit item replaced as described above, or unchanged.
[[nodiscard]] qv::shell::AppMenu with_app_quit_item(qv::shell::AppMenu menu, const ShellTexts& texts);

}  // namespace qv::app::shell
