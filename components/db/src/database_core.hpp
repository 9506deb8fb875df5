// qv/db/database_core.hpp - what every copy of a Database shares: the queue and the writer thread.
//
// Every copy of the handle sends through the one `jobs` sender: its send and try_send only lock the
// queue's shared state, and the sender object itself stays unchanged until the core goes.
//
// Lives on: any thread; `join_mutex` guards the one join of the writer.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "qv/async/queue.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"

namespace qv::db::detail {

struct DatabaseCore {
  DatabaseCore(std::filesystem::path file, async::Runtime& rt, async::QueueSender<JobPtr> sender)
      : path(std::move(file)), runtime(&rt), jobs(std::move(sender)) {}
  DatabaseCore(const DatabaseCore&) = delete;
  DatabaseCore& operator=(const DatabaseCore&) = delete;
  // Closes the queue and joins the writer once it has run what was queued.
  ~DatabaseCore();

  // Closes the queue; joins the writer unless called on the writer itself.
  void close();

  const std::filesystem::path path;
  async::Runtime* const runtime;
  async::QueueSender<JobPtr> jobs;
  std::mutex join_mutex;  // guards the join of `writer` against a concurrent close()
  std::jthread writer;
};

class DatabaseFactory {
 public:
  [[nodiscard]] static Database make(std::shared_ptr<DatabaseCore> core) { return Database(std::move(core)); }
};

}  // namespace qv::db::detail
