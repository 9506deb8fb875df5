// ingest/repositories/sync_status_repo.hpp - the upload-queue status read from the ingest tables.
//
// The counts, the latest attempted batch and the batch list of one user, read on a read-only
// connection of the blocking pool (so they see committed groups only and never wait for the
// writer). `pendingEvents` counts the user's rows and minutes that are not in a batch yet or are
// in a pending one. With nobody signed in the status holds no account's data: every count is 0
// and both lists are empty (the seal time and the pause flag are the agent's and stay).
//
// Lives on: the calling task; the statements run on the blocking pool.
// Errors: the storage error's text ("lectura interrumpida: ..." when the read was cut off).
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ingest/models/sync_status.hpp"
#include "ingest/services/ingest_service.hpp"

namespace qv::app::ingest {

[[nodiscard]] boost::asio::awaitable<std::expected<SyncStatus, std::string>> query_sync_status(
    const IngestHandle& handle);

// The user's part of the status on `connection`.
[[nodiscard]] std::expected<SyncStatus, db::Error> read_sync_status(db::Connection& connection,
                                                                    const std::string& user_id);

}  // namespace qv::app::ingest
