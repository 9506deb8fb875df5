// control/repositories/lives_repo.hpp - the table `lives`: the agent's record of each live.
//
// Writes are fire-and-forget jobs on the database writer ("lives.insert", "lives.end"); a job the
// queue cannot take is dropped and logged by the writer. A repeated insert is ignored and only the
// first end of a live counts. `list_open` reads the lives never ended, oldest first, each with the
// instant it was last seen: its start or the last event the ingest recorded for it, whichever is
// later. A row whose ids or times cannot be read comes back as an `UnreadableRow`.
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

namespace qv::app::control::lives_repo {

void insert(const db::Database& database, const LiveRecord& live);
void end(const db::Database& database, const Uuid& live_id, std::int64_t ended_at_ms, EndReason reason);

struct OpenLive {
  LiveRecord live;
  std::int64_t last_seen_ms = 0;
};

[[nodiscard]] boost::asio::awaitable<std::expected<std::vector<RowRead<OpenLive>>, db::Error>> list_open(
    const db::Database& database);

}  // namespace qv::app::control::lives_repo
