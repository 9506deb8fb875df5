// updates/services/settings_cell.hpp - the update settings in memory, shared by every update task.
//
// Every change goes through `update`, which applies it and writes the whole row while it holds the
// cell's lock, so rows are written in the order the changes were made (waiters are served first
// come, first served). A failed save is logged "update.settings_save_failed" {error} and the change
// stays in memory for the next save. `update_or_revert` is for a user's choice that must not be
// reported as kept when it was not: on a failed save the record goes back to what it was and the
// store's text comes back.
//
// Lives on: any thread; the lock is asynchronous.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/mutex.hpp"
#include "qv/updates_core/update_settings.hpp"
#include "updates/repositories/settings_repository.hpp"

namespace qv::app::updates {

using SettingsChange = std::function<void(updates_core::UpdateSettings&)>;

class SettingsCell {
 public:
  SettingsCell(updates_core::UpdateSettings loaded, UpdateSettingsRepository repository)
      : settings_(std::move(loaded)), repository_(std::move(repository)) {}

  [[nodiscard]] boost::asio::awaitable<updates_core::UpdateSettings> get();
  [[nodiscard]] boost::asio::awaitable<updates_core::UpdateSettings> update(SettingsChange change);
  [[nodiscard]] boost::asio::awaitable<std::expected<updates_core::UpdateSettings, std::string>> update_or_revert(
      SettingsChange change);

 private:
  async::Mutex mutex_;
  updates_core::UpdateSettings settings_;  // guarded by mutex_
  UpdateSettingsRepository repository_;
};

}  // namespace qv::app::updates
