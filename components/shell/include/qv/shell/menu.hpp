// qv/shell/menu.hpp - menu items of the tray and of the application menu.
//
// An item has an identifier that click handlers dispatch on and a text; the application menu may
// also hold submenus and the desktop's predefined items. On this desktop the application menu has
// no bar of its own: its items act through their keyboard shortcuts in the application's windows,
// and the predefined quit item (Ctrl+Q) asks to quit without an exit code.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::shell {

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  // Keyboard shortcut such as "CmdOrCtrl+Q" (Cmd and CmdOrCtrl mean Ctrl here); empty for none.
  std::string accelerator;
};

enum class PredefinedItem : std::uint8_t { Quit, Separator };

struct AppMenuEntry;

struct AppSubmenu {
  std::string label;
  std::vector<AppMenuEntry> entries;
};

struct AppMenuEntry {
  std::variant<MenuItem, PredefinedItem, AppSubmenu> value;
};

using AppMenu = std::vector<AppMenuEntry>;

// Called on the main thread with the identifier of the chosen item.
using MenuHandler = std::function<void(std::string_view item_id)>;

// The desktop's default application menu: one submenu named after the product that ends with the
// predefined quit item.
[[nodiscard]] AppMenu default_app_menu(std::string_view product_name);

}  // namespace qv::shell
