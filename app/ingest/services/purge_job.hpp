// ingest/services/purge_job.hpp - removing expired batches as a writer job of its own.
//
// Run after the start-up recovery and after every confirmation; a failure is logged
// "ingest.purge.failed" {error} and holds nothing else back.
//
// Lives on: the calling task; the job runs on "sqlite-writer".
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::ingest {

[[nodiscard]] boost::asio::awaitable<void> purge_expired_batches(const db::Database& database, std::int64_t now_ms);

}  // namespace qv::app::ingest
