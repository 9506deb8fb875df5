// qv/shell/status_notifier_item.hpp - the tray icon as a StatusNotifierItem on the session bus.
//
// The item owns the bus name "org.kde.StatusNotifierItem-<pid>-<tray id>", exports
// org.kde.StatusNotifierItem at /StatusNotifierItem (icon as ARGB pixels, tooltip, the menu's
// path) and the menu at /MenuBar, and registers with the desktop's StatusNotifierWatcher whenever
// one is (or later becomes) present. Unlike an AppIndicator, the item learns of a left click: the
// host calls Activate, reported as a left click; SecondaryActivate is the middle button and
// ContextMenu the right one. Without a tray host on the desktop the item exists but nobody shows it;
// `hosted` tells whether the watcher has a host (IsStatusNotifierHostRegistered, followed through
// its signals), so that the window is not hidden where nothing can bring it back.
//
// Lives on: the GTK main thread; GDBus calls it there.
// Errors: qv::shell::Error (Code::TrayUnavailable) when there is no session bus or the name or
// objects cannot be taken.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "qv/shell/error.hpp"
#include "qv/shell/tray.hpp"

namespace qv::shell {

class StatusNotifierItem {
 public:
  struct Callbacks {
    std::function<void(const TrayClick& click)> clicked;
    std::function<void(const std::string& item_id)> item_chosen;
  };

  [[nodiscard]] static std::expected<std::unique_ptr<StatusNotifierItem>, Error> create(const std::string& app_id,
                                                                                      const TraySpec& tray,
                                                                                      Callbacks callbacks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // New tooltip and menu; the hosts are told.
  void update(const TrayState& state);
  [[nodiscard]] const std::string& bus_name() const;
  // True while a watcher runs and says that a host shows items.
  [[nodiscard]] bool hosted() const;

  struct Impl;

 private:
  explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::shell
