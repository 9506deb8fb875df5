// shell/commands/tray_handlers.cpp - the tray menu's two items and the icon's left click.
#include "shell/commands/tray_handlers.hpp"

#include "qv/log/log.hpp"

namespace qv::app::shell {
namespace {

constexpr log::Target kLog{"shell.tray"};

}  // namespace

void on_tray_menu_event(std::string_view item_id, WindowPort& windows, QuitGuard& quit_guard) {
  if (item_id == kTrayOpenItem) {
    show_main_window(windows);
    return;
  }
  if (item_id == kTrayQuitItem) {
    kLog.info("agent.quit");
    quit_guard.on_quit_requested();
  }
}

void on_tray_icon_event(const TrayIconEvent& event, WindowPort& windows) {
  const bool left_release = event.kind == TrayIconEventKind::Click && event.button == MouseButton::Left &&
                            event.button_state == ButtonState::Up;
  if (left_release) show_main_window(windows);
}

}  // namespace qv::app::shell
