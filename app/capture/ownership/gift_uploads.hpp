// capture/ownership/gift_uploads.hpp - when each region's gift catalogue was last uploaded, per user.
//
// Table `regional_gift_uploads` keeps one row per user and region with the RFC 3339 time of the
// last successful upload; rows are replaced, never deleted. The reads run on the blocking pool
// with a read-only connection of their own, the write as a job of the database writer; every
// value is bound.
//
// Lives on: any task (free functions over a shared `Database` handle).
// Errors: qv::db::Error.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::capture {

// The user's latest upload time over every region; nothing when there is none.
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::string>, db::Error>> latest_gift_upload(
    const db::Database& database, std::string user_id);
// The user's last upload time for one region; nothing when there is none.
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::string>, db::Error>> region_gift_upload(
    const db::Database& database, std::string user_id, std::string region);
// Records an upload, replacing the region's earlier time.
[[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> record_gift_upload(const db::Database& database,
                                                                                       std::string user_id,
                                                                                       std::string region,
                                                                                       std::string uploaded_at);

}  // namespace qv::app::capture
