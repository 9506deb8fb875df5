// preferences/preferences_repository.cpp - the read and the upsert of `user_preferences`.
#include "preferences/preferences_repository.hpp"

#include <utility>

#include "platform/errors/storage_error.hpp"
#include "qv/db/connection.hpp"

namespace qv::app::preferences {

// Turns each call into a self-contained job, hands it to the database handle, awaits it and maps a
// database error to a platform error. The jobs own their arguments, because they run while the
// calling coroutine is suspended. Reading and writing use the same key, `user_id`, so a user has
// at most one row.
PreferencesRepository::PreferencesRepository(db::Database database) : database_(std::move(database)) {}

boost::asio::awaitable<std::expected<std::optional<UserPreferencesRow>, platform::PlatformError>>
PreferencesRepository::read(std::string user_id) const {
  auto select = [user_id = std::move(user_id)](
                    db::Connection& c) -> std::expected<std::optional<UserPreferencesRow>, db::Error> {
    auto statement =
        c.prepare("SELECT user_id, language, theme, remote_synced_at_ms FROM user_preferences WHERE user_id = ?1");
    if (!statement) {
      return std::unexpected(statement.error());
    }
    auto bound = statement->bind_text(1, user_id);
    if (!bound) {
      return std::unexpected(bound.error());
    }
    auto row = statement->step();
    if (!row) {
      return std::unexpected(row.error());
    }
    // A user without a row is a successful, empty answer, which keeps "nothing stored yet" apart
    // from a failed read.
    if (!*row) {
      return std::nullopt;
    }
    // The indexes follow the column order of the SELECT above, so the two must change together.
    return UserPreferencesRow{statement->column_text(0), statement->column_text(1), statement->column_text(2),
                              statement->column_optional_int64(3)};
  };
  auto read = co_await database_.read(std::move(select));
  if (!read) {
    co_return std::unexpected(platform::storage_error(read.error()));
  }
  co_return std::move(*read);
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> PreferencesRepository::write(
    UserPreferencesRow row, std::int64_t updated_at_ms) const {
  auto upsert = [row = std::move(row), updated_at_ms](db::Connection& c) -> std::expected<void, db::Error> {
    // On conflict every column except the key is overwritten, including with null: passing no
    // `remote_synced_at_ms` erases the stored one. A caller who wants to keep it has to read it
    // first and pass it in.
    auto changed = c.execute(
        "INSERT INTO user_preferences (user_id, language, theme, remote_synced_at_ms, updated_at_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(user_id) DO UPDATE SET language = excluded.language, "
        "theme = excluded.theme, remote_synced_at_ms = excluded.remote_synced_at_ms, "
        "updated_at_ms = excluded.updated_at_ms",
        row.user_id, row.language, row.theme, row.remote_synced_at_ms, updated_at_ms);
    if (!changed) {
      return std::unexpected(changed.error());
    }
    return {};
  };
  auto done = co_await database_.write(std::move(upsert));
  if (!done) {
    co_return std::unexpected(platform::storage_error(done.error()));
  }
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace qv::app::preferences
