// qv/shell/tray.hpp - the tray icon: its image, tooltip, menu and click handlers.
//
// A tray icon has an identifier ("main"), an RGBA image, a tooltip and a menu of items. A click on
// a menu item reports the item's identifier; a click on the icon itself reports the button (a left
// click is reported, and opens the menu only when `menu_on_left_click` is set).
//
// Lives on: any thread (plain values); the handlers are called on the shell's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qv/shell/image.hpp"
#include "qv/shell/menu.hpp"

namespace qv::shell {

using TrayImage = RgbaImage;

enum class MouseButton : std::uint8_t { Left, Middle, Right };

struct TrayClick {
  MouseButton button = MouseButton::Left;
  int x = 0;  // screen position the desktop gave, 0 when it gave none
  int y = 0;
};

struct TraySpec {
  std::string id = "main";
  std::string tooltip;
  TrayImage icon;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = false;
  MenuHandler on_menu_item;
  std::function<void(const TrayClick& click)> on_icon_click;
};

// The tray icon as the main thread last set it.
struct TrayState {
  std::string id;
  std::string tooltip;
  std::vector<MenuItem> menu;
  int icon_width = 0;
  int icon_height = 0;
  bool menu_on_left_click = false;
};

}  // namespace qv::shell
