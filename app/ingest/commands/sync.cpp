// ingest/commands/sync.cpp - the status query and "retry now" as commands.
#include "ingest/commands/sync.hpp"

#include <string>
#include <utility>

#include "ingest/repositories/sync_status_repo.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/ingest_store/batches.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {

// Answers the two sync commands on top of `query_sync_status`. The retry writes first, then wakes
// the waiting tasks, and ends in the same status read as the plain query, so its answer already
// reflects the write. Storage errors of both go through one conversion.
constexpr log::Target kLog{"ingest"};

platform::CommandError internal(std::string error) {
  return platform::command_error_from_platform(platform::PlatformError::storage(std::move(error)));
}

}  // namespace

boost::asio::awaitable<std::expected<SyncStatus, platform::CommandError>> sync_status(const IngestHandle& handle) {
  std::expected<SyncStatus, std::string> status = co_await query_sync_status(handle);
  if (!status) co_return std::unexpected(internal(std::move(status.error())));
  co_return std::move(*status);
}

boost::asio::awaitable<std::expected<SyncStatus, platform::CommandError>> sync_retry_now(const IngestHandle& handle) {
  if (const std::optional<std::string> user_id = user_of(handle.session->state())) {
    // The user and the time are copied when the command runs, so a sign-out or a wait in the
    // writer's queue changes neither.
    auto job = [user = *user_id,
                now_ms = handle.clock->now_ms()](db::Connection& connection) -> std::expected<std::int64_t, db::Error> {
      auto count = ingest_store::retry_all_now(connection, user, now_ms);
      if (!count) return std::unexpected(job_error(count.error().message()));
      return *count;
    };
    auto writing = handle.database.write(std::move(job));
    auto changed = co_await std::move(writing);
    if (!changed) co_return std::unexpected(internal(changed.error().message()));
    kLog.info("ingest.upload.retry_now", {{"batches", *changed}});
    // Woken only after the write has been awaited, because both tasks read the database again and
    // would otherwise find the old due times.
    handle.signals->upload_wake.notify();
    handle.signals->status_wake.notify();
  }
  // Signed out, control comes straight here.
  auto status = co_await sync_status(handle);
  co_return status;
}

}  // namespace qv::app::ingest
