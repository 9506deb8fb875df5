// tests/e2e/fake_tray_host.hpp - a StatusNotifierWatcher, standing in for the desktop's panel.
//
// It owns "org.kde.StatusNotifierWatcher" on a connection of its own, served by a thread of its
// own, records every item that registers, and makes the calls a panel makes (properties, Activate,
// the menu's GetLayout and Event) from the test's thread. Made with `host_registered` false, it is
// a watcher without a panel behind it, as on a stock GNOME desktop with an extension's watcher.
//
// Lives on: its own thread ("tray-host"); `wait_for_item` and `call` from any thread.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::shell::e2e {

class FakeTrayHost {
 public:
  explicit FakeTrayHost(bool host_registered = true);
  ~FakeTrayHost();
  FakeTrayHost(const FakeTrayHost&) = delete;
  FakeTrayHost& operator=(const FakeTrayHost&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] std::optional<std::string> wait_for_item(std::chrono::seconds timeout);
  // The reply (owned by the caller), or nullptr with the error in `error`.
  [[nodiscard]] GVariant* call(const std::string& destination, const char* path, const char* interface,
                               const char* method, GVariant* parameters, std::string* error = nullptr);
  [[nodiscard]] GVariant* property(const std::string& destination, const char* path, const char* interface,
                                   const char* name);

  void registered(const std::string& service);
  [[nodiscard]] bool host_registered() const { return host_registered_; }

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> items_;
  const bool host_registered_;
  bool ready_ = false;
  bool started_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

}  // namespace qv::shell::e2e
