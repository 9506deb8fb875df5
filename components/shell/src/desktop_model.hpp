// qv/shell/desktop_model.hpp - the windows and tray icons as the main thread last saw them.
//
// The headless shell's windows and tray exist only here; the GTK shell keeps this copy in step
// with the real ones, so that any thread can read their state without waiting for the main thread.
//
// Lives on: any thread; one mutex, held only to copy or change an entry.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qv/shell/tray.hpp"
#include "qv/shell/window_state.hpp"

namespace qv::shell {

class DesktopModel {
 public:
  void add_window(WindowState state);
  [[nodiscard]] bool has_window(std::string_view label) const;
  [[nodiscard]] std::optional<WindowState> window(std::string_view label) const;
  // Changes the window's entry if it exists.
  void update_window(std::string_view label, const std::function<void(WindowState&)>& change);

  void set_tray(TrayState state);
  [[nodiscard]] bool has_tray(std::string_view id) const;
  [[nodiscard]] std::optional<TrayState> tray(std::string_view id) const;
  // Changes the tray's entry if it exists and gives the result.
  std::optional<TrayState> update_tray(std::string_view id, const std::function<void(TrayState&)>& change);

 private:
  mutable std::mutex mutex_;  // guards both maps
  std::map<std::string, WindowState, std::less<>> windows_;
  std::map<std::string, TrayState, std::less<>> trays_;
};

}  // namespace qv::shell
