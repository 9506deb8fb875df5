// capture/ownership/gift_uploads.cpp - the gift upload times' SQL.
#include "capture/ownership/gift_uploads.hpp"

#include <string_view>
#include <utility>

#include "qv/db/connection.hpp"

namespace qv::app::capture {
namespace {

// The first column of the first row, NULL and no row both reading as nothing.
template <class... Values>
std::expected<std::optional<std::string>, db::Error> single_text(db::Connection& c, std::string_view sql,
                                                                 const Values&... values) {
  // A failure in preparing, binding or stepping is returned at once and unchanged, so the caller
  // sees the database's own error.
  auto statement = c.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto bound = statement->bind_all(values...);
  if (!bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return statement->column_optional_text(0);
}

}  // namespace

boost::asio::awaitable<std::expected<std::optional<std::string>, db::Error>> latest_gift_upload(
    const db::Database& database, std::string user_id) {
  // The closure owns the user id, so the text stays valid while the read runs on another thread.
  auto select = [user = std::move(user_id)](db::Connection& c) {
    // MAX without grouping gives one row even for a user with no uploads, holding NULL, which
    // `single_text` turns into nothing. Times are compared as text, so they must share one format
    // and offset: 09:00+02:00 sorts after 08:00+00:00 although it is earlier.
    return single_text(c, "SELECT MAX(uploaded_at) FROM regional_gift_uploads WHERE user_id = ?1", user);
  };
  auto loaded = co_await database.read(std::move(select));
  co_return loaded;
}

boost::asio::awaitable<std::expected<std::optional<std::string>, db::Error>> region_gift_upload(
    const db::Database& database, std::string user_id, std::string region) {
  auto select = [user = std::move(user_id), region = std::move(region)](db::Connection& c) {
    // Here a region never uploaded gives no row at all, the other case `single_text` reads as
    // nothing.
    return single_text(c, "SELECT uploaded_at FROM regional_gift_uploads WHERE user_id = ?1 AND region = ?2", user,
                       region);
  };
  auto loaded = co_await database.read(std::move(select));
  co_return loaded;
}

boost::asio::awaitable<std::expected<void, db::Error>> record_gift_upload(const db::Database& database,
                                                                         std::string user_id, std::string region,
                                                                         std::string uploaded_at) {
  auto upsert = [user = std::move(user_id), region = std::move(region),
                 at = std::move(uploaded_at)](db::Connection& c) -> std::expected<void, db::Error> {
    // Replacing relies on a unique key over user and region; without one, each upload would add a
    // row.
    auto changed =
        c.execute("INSERT OR REPLACE INTO regional_gift_uploads (user_id, region, uploaded_at) VALUES (?1, ?2, ?3)",
                  user, region, at);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database.write(std::move(upsert));
  co_return done;
}

}  // namespace qv::app::capture
