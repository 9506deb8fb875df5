// qv/db/writer_options.hpp - how the writer groups jobs into transactions, and opening a store
// whose writer uses chosen settings (the tests' way to pin groups down and to fail a COMMIT).
//
// Lives on: the start-up thread; the options are then owned by the "sqlite-writer" thread.
// Errors: those of `open_database`.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>

#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/database.hpp"
#include "qv/db/error.hpp"
#include "qv/db/open.hpp"

namespace qv::db::detail {

// "COMMIT" on the writer's connection.
[[nodiscard]] std::expected<void, Error> commit_group(Connection& connection);

struct WriterOptions {
  // A group takes at most this many jobs off the queue and takes no further job once it has run
  // this long; jobs already taken then open the next group.
  std::size_t max_group_jobs = 256;
  std::chrono::steady_clock::duration max_group_time = std::chrono::milliseconds(5);
  // Ends a group's transaction.
  std::function<std::expected<void, Error>(Connection&)> commit = commit_group;
};

// `qv::db::open_database` with the writer's settings given.
[[nodiscard]] std::expected<Database, Error> open_database(const std::filesystem::path& path, async::Runtime& runtime,
                                                           const OpenOptions& options, WriterOptions writer);

}  // namespace qv::db::detail
