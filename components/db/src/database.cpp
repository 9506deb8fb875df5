// qv/db/database.cpp - queueing jobs, the log events of dropped and failed writes, shut-down.
#include "qv/db/database.hpp"

#include <utility>

#include "database_core.hpp"
#include "qv/log/log.hpp"

namespace qv::db {

namespace {

constexpr qv::log::Target kLog{"db"};

}  // namespace

namespace detail {

void DatabaseCore::close() {
  jobs.close();
  std::lock_guard lock(join_mutex);
  if (writer.joinable() && writer.get_id() != std::this_thread::get_id()) {
    writer.join();
  }
}

DatabaseCore::~DatabaseCore() {
  close();
  std::lock_guard lock(join_mutex);
  if (writer.joinable()) {
    // Still joinable only when the last handle went with a job on the writer itself, which cannot
    // join itself: it drains the closed queue and ends on its own.
    writer.detach();
  }
}

boost::asio::awaitable<bool> enqueue(DatabaseCore& core, JobPtr job) { return core.jobs.send(std::move(job)); }

bool try_enqueue(DatabaseCore& core, JobPtr job) {
  std::string what = job->what();
  if (core.jobs.try_send(std::move(job)) == async::TrySend::Sent) {
    return true;
  }
  log_queue_full(what);
  return false;
}

void log_queue_full(std::string_view what) { kLog.error("db.write_queue_full", {{"what", what}}); }

void log_write_failed(std::string_view what, const Error& error) {
  kLog.error("db.write_failed", {{"what", what}, {"error", error.message()}});
}

async::Runtime& runtime_of(const DatabaseCore& core) { return *core.runtime; }

const std::filesystem::path& path_of(const DatabaseCore& core) { return core.path; }

}  // namespace detail

void Database::close() const { core_->close(); }

}  // namespace qv::db
