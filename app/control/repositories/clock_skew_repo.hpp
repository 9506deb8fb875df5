// control/repositories/clock_skew_repo.hpp - the one-row table `clock_skew`.
//
// The last measured difference between the server's clock and ours (server minus local, ms) and
// the server time it was measured at, as the server sent it. Saving replaces the one row.
//
// Lives on: any thread; the save waits for the writer, the load runs on the blocking pool.
// Errors: qv::db::Error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::control {

[[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> save_clock_skew(const db::Database& database,
                                                                                   std::int64_t skew_ms,
                                                                                   std::string measured_at);

// None when nothing was ever measured.
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::int64_t>, db::Error>> load_clock_skew(
    const db::Database& database);

}  // namespace qv::app::control
