// preferences/preferences_repository.hpp - this device's copy of each user's preferences.
//
// One row per user id in `user_preferences`: language, theme, when the cloud copy was last adopted
// here (null when never) and the time of the last write. Reads run on the blocking pool with a
// read-only connection of their own; writes are awaited jobs of the database writer.
//
// Lives on: any thread; copies share the database handle.
// Errors: PlatformError::Storage with the database layer's message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"
#include "qv/db/database.hpp"

namespace qv::app::preferences {

struct UserPreferencesRow {
  std::string user_id;
  std::string language;
  std::string theme;
  std::optional<std::int64_t> remote_synced_at_ms;

  friend bool operator==(const UserPreferencesRow&, const UserPreferencesRow&) = default;
};

class PreferencesRepository {
 public:
  explicit PreferencesRepository(db::Database database);

  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<UserPreferencesRow>, platform::PlatformError>> read(
      std::string user_id) const;

  // Inserts or replaces the user's row with `updated_at_ms` as its write time.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> write(
      UserPreferencesRow row, std::int64_t updated_at_ms) const;

 private:
  db::Database database_;
};

}  // namespace qv::app::preferences
