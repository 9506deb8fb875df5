// shell/tray_menu.cpp - tray menu, icon image, window title and the language refresh.
#include "shell/tray_menu.hpp"

#include <cmath>
#include <cstdint>
#include <variant>

#include "platform/ui_language.hpp"
#include "shell/commands/tray_handlers.hpp"
#include "shell/window_port.hpp"

namespace qv::app::shell {

std::vector<qv::shell::MenuItem> build_tray_menu(const ShellTexts& texts) {
  return {qv::shell::MenuItem{std::string(kTrayOpenItem), texts.tray_open, true, ""},
          qv::shell::MenuItem{std::string(kTrayQuitItem), texts.tray_quit, true, ""}};
}

qv::shell::TrayImage tray_icon_image() {
  qv::shell::TrayImage image{kTrayIconSide, kTrayIconSide, {}};
  image.rgba.resize(static_cast<std::size_t>(kTrayIconSide) * kTrayIconSide * 4);
  const double centre = (kTrayIconSide - 1) / 2.0;
  for (int y = 0; y < kTrayIconSide; ++y) {
    for (int x = 0; x < kTrayIconSide; ++x) {
      const double distance = std::hypot(x - centre, y - centre);
      const std::size_t at = (static_cast<std::size_t>(y) * kTrayIconSide + static_cast<std::size_t>(x)) * 4;
      std::uint8_t shade = 0x20;
      std::uint8_t alpha = 0xff;
      if (distance > 21.0) {
        alpha = 0;
      } else if (distance > 15.0) {
        shade = 0xf0;
      }
      image.rgba[at] = shade;
      image.rgba[at + 1] = shade;
      image.rgba[at + 2] = shade;
      image.rgba[at + 3] = alpha;
    }
  }
  return image;
}

void set_main_window_title(qv::shell::ShellHost& shell) {
  const ShellTexts texts = shell_texts(platform::current_ui_language());
  static_cast<void>(shell.set_window_title(kMainWindow, texts.window_title));
}

void refresh_shell_texts(qv::shell::ShellHost& shell) {
  const ShellTexts texts = shell_texts(platform::current_ui_language());
  if (shell.tray_state(kMainTray)) {
    static_cast<void>(shell.set_tray_menu(kMainTray, build_tray_menu(texts)));
    static_cast<void>(shell.set_tray_tooltip(kMainTray, texts.tray_tooltip));
  }
  static_cast<void>(shell.set_window_title(kMainWindow, texts.window_title));
}

qv::shell::AppMenu with_app_quit_item(qv::shell::AppMenu menu, const ShellTexts& texts) {
  if (menu.empty()) return menu;
  auto* submenu = std::get_if<qv::shell::AppSubmenu>(&menu.front().value);
  if (submenu == nullptr || submenu->entries.empty()) return menu;
  const auto* last = std::get_if<qv::shell::PredefinedItem>(&submenu->entries.back().value);
  if (last == nullptr || *last != qv::shell::PredefinedItem::Quit) return menu;
  submenu->entries.pop_back();
  submenu->entries.push_back(
      qv::shell::AppMenuEntry{qv::shell::MenuItem{std::string(kAppQuitItem), texts.tray_quit, true, "CmdOrCtrl+Q"}});
  return menu;
}

}  // namespace qv::app::shell
