// qv/db/open.hpp - opening the store at start-up, and the throw-away store used when that fails.
//
// `open_database` runs, in order: create the missing parent folders (0700); open the file
// read-write, creating it, URI names allowed, no engine mutex, busy time-out 5000 ms, extended
// result codes; refuse a file whose schema version this agent cannot migrate (before anything is
// written to it); "PRAGMA journal_mode=WAL", which must answer "wal" in any case; synchronous
// NORMAL; foreign_keys ON; temp_store MEMORY (the statement journals of the savepoints every job
// and the ingest recorder's every event open stay in memory instead of a temporary file, which
// halves the recorder's cost under a flood); the migrations; then the queue of 1024 jobs and the thread
// "sqlite-writer" that takes over the connection. The first failure ends it and closes the
// connection.
//
// When the real file cannot be opened the caller logs "db.open_failed", raises "storage_error" and
// runs on `open_fallback_database()` for the rest of the process.
//
// Lives on: the start-up thread (stateless functions).
// Errors: qv::db::Error: Io (folder or thread), Storage (the engine), JournalMode, Migration,
// NewerSchema (the file is left untouched).
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"
#include "qv/db/error.hpp"
#include "qv/db/schema.hpp"

namespace qv::db {

struct OpenOptions {
  // The scripts to migrate with; the agent's schema unless a test brings its own list.
  std::span<const std::string_view> migrations = db::migrations();
};

// `runtime` runs the reads of the returned handle; it must outlive every copy of the handle.
[[nodiscard]] std::expected<Database, Error> open_database(const std::filesystem::path& path, async::Runtime& runtime,
                                                           const OpenOptions& options = {});

// `open_database` on "agent.db" in a new folder "quorvane-fallback-<random UUID v4>" in the
// system's temporary folder.
[[nodiscard]] std::expected<Database, Error> open_fallback_database(async::Runtime& runtime,
                                                                    const OpenOptions& options = {});

}  // namespace qv::db
