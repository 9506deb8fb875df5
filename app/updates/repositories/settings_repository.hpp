// updates/repositories/settings_repository.hpp - the one row of the table "update_settings".
//
// The update start-up creates the table and its row itself (it is not one of the store's
// migrations), then loads the row; every change writes the whole row back through the writer.
// Store errors are texts: the engine's message, "el hilo escritor terminó", "el hilo escritor no
// respondió", or for a load "lectura interrumpida: " and the failed task's text. A load without
// the row is an error, not a default record.
//
// Lives on: any thread (copies share the database handle); the work runs on the writer or on the
// blocking pool.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"
#include "qv/updates_core/update_settings.hpp"

namespace qv::app::updates {

class UpdateSettingsRepository {
 public:
  explicit UpdateSettingsRepository(db::Database db) : db_(std::move(db)) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> ensure_table() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<updates_core::UpdateSettings, std::string>> load() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> save(
      updates_core::UpdateSettings settings) const;

 private:
  db::Database db_;
};

}  // namespace qv::app::updates
