// control/repositories/game_sessions_repo.hpp - the table `game_sessions`: games played in a live.
//
// Writes are fire-and-forget jobs ("game_sessions.insert", "game_sessions.end") as for lives.
// `list_open` reads the sessions of one live never ended, in start order.
//
// Lives on: any thread; reads run on the blocking pool.
// Errors: qv::db::Error from the read.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "control/models/live_records.hpp"
#include "control/repositories/row_error.hpp"
#include "qv/db/database.hpp"

namespace qv::app::control::game_sessions_repo {

void insert(const db::Database& database, const GameSessionRecord& session);
void end(const db::Database& database, const Uuid& game_session_id, std::int64_t ended_at_ms);

[[nodiscard]] boost::asio::awaitable<std::expected<std::vector<RowRead<GameSessionRecord>>, db::Error>> list_open(
    const db::Database& database, const Uuid& live_id);

}  // namespace qv::app::control::game_sessions_repo
