// settings/settings_repository.hpp - one JSON value per text key in the table `settings`.
//
// Values are stored as compact JSON text with the wall time of the write in Unix milliseconds. A
// row whose text is not valid JSON reads as absent. Reads run on the blocking pool with a
// read-only connection of their own; writes are awaited jobs of the database writer.
//
// Lives on: any thread; copies share the database handle.
// Errors: PlatformError::Storage with the database layer's message.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"
#include "qv/db/database.hpp"
#include "qv/json/value.hpp"

namespace qv::app::settings {

class SettingsRepository {
 public:
  // `now_ms` is the wall clock in Unix milliseconds (platform::now_ms in the agent).
  SettingsRepository(db::Database database, std::function<std::int64_t()> now_ms);

  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> get(
      std::string key) const;

  // Takes the write time when called, before the job is queued.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> set(std::string key,
                                                                                         json::Value value) const;

 private:
  db::Database database_;
  std::function<std::int64_t()> now_ms_;
};

}  // namespace qv::app::settings
