// qv/shell/dbus_menu.hpp - the tray icon's menu as a com.canonical.dbusmenu object.
//
// Tray hosts (the desktop's panel) read the menu over D-Bus and draw it themselves: the root
// (id 0) holds one entry per item (ids 1..n, in order) with its label and enabled flag. A click
// arrives as the event "clicked" and is reported with the item's identifier. Replacing the items
// bumps the layout revision and tells the hosts (LayoutUpdated).
//
// Lives on: the GTK main thread (GDBus calls the object in the thread-default context of the
// thread that registered it).
// Errors: qv::shell::Error (Code::TrayUnavailable) when the object cannot be registered.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "qv/shell/error.hpp"
#include "qv/shell/menu.hpp"

namespace qv::shell {

class DbusMenu {
 public:
  using Clicked = std::function<void(const std::string& item_id)>;

  DbusMenu(GDBusConnection* connection, std::string object_path, Clicked clicked);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  [[nodiscard]] std::expected<void, Error> start(std::vector<MenuItem> items);
  void set_items(std::vector<MenuItem> items);

  // GDBus entry points.
  void method_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  [[nodiscard]] GVariant* property(const char* name) const;

 private:
  [[nodiscard]] GVariant* layout_node(int id) const;
  [[nodiscard]] GVariant* item_properties(int id) const;
  void clicked(int id) const;

  GDBusConnection* connection_;
  const std::string path_;
  Clicked clicked_;
  std::vector<MenuItem> items_;
  std::uint32_t revision_ = 1;
  unsigned registration_ = 0;
};

}  // namespace qv::shell
