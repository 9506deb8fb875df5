// qv/shell/menu.cpp - the default application menu.
#include "qv/shell/menu.hpp"

namespace qv::shell {

AppMenu default_app_menu(std::string_view product_name) {
  AppSubmenu app{std::string(product_name), {}};
  app.entries.push_back(AppMenuEntry{PredefinedItem::Quit});
  AppMenu menu;
  menu.push_back(AppMenuEntry{std::move(app)});
  return menu;
}

}  // namespace qv::shell
