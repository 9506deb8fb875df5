// main/database_checkpoint.cpp - the write-ahead-log checkpoint on a short-lived connection.
#include "main/database_checkpoint.hpp"

#include <expected>
#include <string>

#include "qv/db/connection.hpp"
#include "qv/log/log.hpp"

namespace qv::app::main {
namespace {

constexpr log::Target kLog{"updates"};

std::expected<void, std::string> run_checkpoint(const std::filesystem::path& database) {
  auto connection = db::Connection::open(database, db::OpenMode::ReadWriteCreate);
  if (!connection) return std::unexpected(connection.error().message());
  auto statement = connection->prepare("PRAGMA wal_checkpoint(TRUNCATE);");
  if (!statement) return std::unexpected(statement.error().message());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error().message());
  // The first column is 1 when another connection kept the checkpoint from completing.
  if (*row && statement->column_int64(0) != 0) return std::unexpected(std::string("la base de datos está ocupada"));
  return {};
}

}  // namespace

void checkpoint_database(const std::filesystem::path& database) {
  if (auto done = run_checkpoint(database); !done) kLog.warn("update.wal_checkpoint_failed", {{"error", done.error()}});
}

}  // namespace qv::app::main
