// settings/settings_repository.cpp - the settings table's read and upsert.
#include "settings/settings_repository.hpp"

#include <utility>

#include "platform/errors/storage_error.hpp"
#include "qv/db/connection.hpp"
#include "qv/json/parse_value.hpp"

namespace qv::app::settings {

// Each call packs its SQL into a callable that owns its key and text, hands it to the database
// handle and awaits the result. Reads go through `read` and writes through `write`, and a database
// error from either leaves as a storage PlatformError. The clock is consulted only when writing.
SettingsRepository::SettingsRepository(db::Database database, std::function<std::int64_t()> now_ms)
    : database_(std::move(database)), now_ms_(std::move(now_ms)) {}

boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> SettingsRepository::get(
    std::string key) const {
  auto select = [key = std::move(key)](db::Connection& c) -> std::expected<std::optional<std::string>, db::Error> {
    auto statement = c.prepare("SELECT value FROM settings WHERE key = ?1");
    if (!statement) {
      return std::unexpected(statement.error());
    }
    auto bound = statement->bind_text(1, key);
    if (!bound) {
      return std::unexpected(bound.error());
    }
    auto row = statement->step();
    if (!row) {
      return std::unexpected(row.error());
    }
    // A step that succeeds but yields no row means the key is absent, which is an empty optional
    // and not an error.
    if (!*row) {
      return std::nullopt;
    }
    return statement->column_text(0);
  };
  auto text = co_await database_.read(std::move(select));
  if (!text) {
    co_return std::unexpected(platform::storage_error(text.error()));
  }
  // Two layers are peeled here: the expected was checked above, and this tests the optional inside
  // it for a missing row.
  if (!*text) {
    co_return std::nullopt;
  }
  auto value = json::parse_value(**text);
  // Broken text gives the same answer as a missing row, so callers fall back to their default
  // instead of failing.
  if (!value) {
    co_return std::nullopt;
  }
  co_return std::move(*value);
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> SettingsRepository::set(std::string key,
                                                                                             json::Value value) const {
  // The captures are evaluated here, so the text and the time are fixed before the job is awaited;
  // a wait for the writer does not shift `updated_at_ms`.
  auto upsert = [key = std::move(key), text = json::to_text(value),
                 written_at_ms = now_ms_()](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(
        "INSERT INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at_ms = excluded.updated_at_ms",
        key, text, written_at_ms);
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

}  // namespace qv::app::settings
