// qv/shell/desktop_model.cpp - the locked copy of window and tray state.
#include "desktop_model.hpp"

#include <utility>

namespace qv::shell {

void DesktopModel::add_window(WindowState state) {
  std::lock_guard lock(mutex_);
  std::string label = state.label;
  windows_.insert_or_assign(std::move(label), std::move(state));
}

bool DesktopModel::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::optional<WindowState> DesktopModel::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) {
    return std::nullopt;
  }
  return it->second;
}

void DesktopModel::update_window(std::string_view label, const std::function<void(WindowState&)>& change) {
  std::lock_guard lock(mutex_);
  if (const auto it = windows_.find(label); it != windows_.end()) {
    change(it->second);
  }
}

void DesktopModel::set_tray(TrayState state) {
  std::lock_guard lock(mutex_);
  std::string id = state.id;
  trays_.insert_or_assign(std::move(id), std::move(state));
}

bool DesktopModel::has_tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return trays_.contains(id);
}

std::optional<TrayState> DesktopModel::tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  if (it == trays_.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<TrayState> DesktopModel::update_tray(std::string_view id, const std::function<void(TrayState&)>& change) {
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  if (it == trays_.end()) {
    return std::nullopt;
  }
  change(it->second);
  return it->second;
}

}  // namespace qv::shell
