// updates/services/settings_cell.cpp - changes of the update settings, saved in order.
#include "updates/services/settings_cell.hpp"

#include "qv/log/log.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

}  // namespace

boost::asio::awaitable<updates_core::UpdateSettings> SettingsCell::get() {
  auto guard = co_await mutex_.lock();
  co_return settings_;
}

boost::asio::awaitable<updates_core::UpdateSettings> SettingsCell::update(SettingsChange change) {
  auto guard = co_await mutex_.lock();
  change(settings_);
  updates_core::UpdateSettings copy = settings_;
  auto saving = repository_.save(copy);
  auto saved = co_await std::move(saving);
  if (!saved) kLog.warn("update.settings_save_failed", {{"error", saved.error()}});
  co_return copy;
}

boost::asio::awaitable<std::expected<updates_core::UpdateSettings, std::string>> SettingsCell::update_or_revert(
    SettingsChange change) {
  auto guard = co_await mutex_.lock();
  const updates_core::UpdateSettings before = settings_;
  change(settings_);
  updates_core::UpdateSettings copy = settings_;
  auto saving_2 = repository_.save(copy);
  auto saved = co_await std::move(saving_2);
  if (!saved) {
    kLog.warn("update.settings_save_failed", {{"error", saved.error()}});
    settings_ = before;
    co_return std::unexpected(std::move(saved.error()));
  }
  co_return copy;
}

}  // namespace qv::app::updates
