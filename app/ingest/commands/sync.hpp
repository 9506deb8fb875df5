// ingest/commands/sync.hpp - the UI commands of the upload queue: `sync_status`, `sync_retry_now`.
//
// Both answer the current `SyncStatus` (with nobody signed in, the empty one). `sync_retry_now`
// first makes every pending batch of the signed-in user due now, logs "ingest.upload.retry_now"
// {batches} and wakes the uploader and the status notifier; signed out it changes nothing. The
// uploader's pacing still applies. A failed read or write answers "COMMON_INTERNAL" (logged
// "ipc.internal_error").
//
// Lives on: the command's task.
// Errors: platform::CommandError.
#pragma once

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "ingest/models/sync_status.hpp"
#include "ingest/services/ingest_service.hpp"
#include "platform/errors/command_error.hpp"

namespace qv::app::ingest {

[[nodiscard]] boost::asio::awaitable<std::expected<SyncStatus, platform::CommandError>> sync_status(
    const IngestHandle& handle);
[[nodiscard]] boost::asio::awaitable<std::expected<SyncStatus, platform::CommandError>> sync_retry_now(
    const IngestHandle& handle);

}  // namespace qv::app::ingest
