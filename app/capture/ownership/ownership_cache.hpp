// capture/ownership/ownership_cache.hpp - the local record of the TikTok accounts the cloud confirmed.
//
// Table `tiktok_ownership` keeps at most one row per user of the agent's account: the TikTok
// account (numeric id and handle) the cloud last confirmed as theirs, and when. The row is only a
// fallback for a cloud that cannot be reached, so it is usable for a bounded time: younger than
// `kOwnershipCacheMaxAgeMs` by the wall clock. A row dated ahead of the clock is accepted up to
// `kOwnershipCacheFutureSkewMs` (a clock set back a little after the row was written); one dated
// further ahead would never age and is refused, as is a date that does not read as RFC 3339.
//
// Writes run as jobs of the database writer, the read on the blocking pool with a read-only
// connection of its own; every value is bound.
//
// Lives on: any task (free functions over a shared `Database` handle).
// Errors: qv::db::Error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::capture {

// A confirmation older than a week is not trusted while the cloud is unreachable.
inline constexpr std::int64_t kOwnershipCacheMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;
// How far ahead of the wall clock a confirmation may be dated and still count.
inline constexpr std::int64_t kOwnershipCacheFutureSkewMs = 24LL * 60 * 60 * 1000;

struct OwnershipRow {
  std::string user_id;         // the agent account's user id
  std::string tiktok_user_id;  // numeric TikTok id as text
  std::string unique_id;       // the linked handle
  std::string verified_at;     // RFC 3339, offset "+00:00"

  friend bool operator==(const OwnershipRow&, const OwnershipRow&) = default;
};

// Inserts or replaces the user's row.
[[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> write_ownership_row(const db::Database& database,
                                                                                        OwnershipRow row);
// Deletes the user's row; no row is not a failure.
[[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> delete_ownership_row(const db::Database& database,
                                                                                         std::string user_id);
// The user's row, or nothing.
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<OwnershipRow>, db::Error>> read_ownership_row(
    const db::Database& database, std::string user_id);

// True when `verified_at` reads as RFC 3339 and lies within the window above, seen at `now_ms`.
[[nodiscard]] bool ownership_row_fresh(std::string_view verified_at, std::int64_t now_ms);

}  // namespace qv::app::capture
