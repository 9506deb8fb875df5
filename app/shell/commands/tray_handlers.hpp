// shell/commands/tray_handlers.hpp - what the tray icon and its menu do.
//
// Menu items: "open" shows the main window; "quit" logs "agent.quit" and asks the quit guard,
// which may defer the quit while the rules editor holds unsaved changes; any other id does
// nothing. The icon: a left-button click, on release, shows the main window (even a minimised or
// hidden one); every other icon event (other buttons, presses, double clicks, pointer moves)
// does nothing. Nothing here reports a failure.
//
// Lives on: the shell's main thread, one event at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/quit_ports.hpp"
#include "shell/window_port.hpp"

namespace qv::app::shell {

inline constexpr std::string_view kTrayOpenItem = "open";
inline constexpr std::string_view kTrayQuitItem = "quit";

enum class TrayIconEventKind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class ButtonState : std::uint8_t { Up, Down };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState button_state = ButtonState::Up;
};

void on_tray_menu_event(std::string_view item_id, WindowPort& windows, QuitGuard& quit_guard);

void on_tray_icon_event(const TrayIconEvent& event, WindowPort& windows);

}  // namespace qv::app::shell
