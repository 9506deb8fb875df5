// main/database_checkpoint.hpp - copying the database's write-ahead log into its main file before
// the program is replaced.
//
// `checkpoint_database` opens a connection of its own on the file, runs
// "PRAGMA wal_checkpoint(TRUNCATE);" and closes it. It must run after the writer thread has
// finished its queue and stopped (`Database::close`): a write still queued would otherwise land in
// the log after the checkpoint, or hold the lock that keeps the checkpoint from completing. A
// checkpoint that cannot open, fails, or finds the database busy logs WARN
// "update.wal_checkpoint_failed" {error} and returns: the restart goes on without it.
//
// Lives on: the thread that ends the process (blocks up to the connection's busy time-out).
#pragma once

#include <filesystem>

namespace qv::app::main {

void checkpoint_database(const std::filesystem::path& database);

}  // namespace qv::app::main
