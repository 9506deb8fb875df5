// qv/db/migrate.cpp - the user_version check and the one-transaction migration run.
#include "qv/db/migrate.hpp"

#include <string>

#include "qv/db/transaction.hpp"

namespace qv::db {

namespace {

// The version as a checked count of applied scripts.
std::expected<std::size_t, Error> applied_count(Connection& connection, std::size_t script_count) {
  // A file the engine cannot read at all ("file is not a database") fails as the engine's error.
  auto version = schema_version(connection);
  if (!version) {
    return std::unexpected(version.error());
  }
  // Checked before the cast to an unsigned type, where -1 would become a huge count and be
  // reported as a newer schema.
  if (*version < 0) {
    return std::unexpected(Error{Code::Migration, "user_version negativo (" + std::to_string(*version) + ")"});
  }
  const auto applied = static_cast<std::size_t>(*version);
  // Equality is allowed: with ten scripts, version 10 is up to date and 11 is refused.
  if (applied > script_count) {
    return std::unexpected(Error{Code::NewerSchema, "el archivo está en la versión " + std::to_string(applied) +
                                                        " y este agente conoce hasta la " +
                                                        std::to_string(script_count)});
  }
  return applied;
}

// The result carries Code::Migration whatever the cause was; the original code survives only
// through its message text.
Error failed(std::string_view step, const Error& error) {
  return Error{Code::Migration, std::string(step) + ": " + error.message()};
}

}  // namespace

// A new database answers 0, meaning no script has run. SQLite stores this value as a 32-bit
// integer, so the narrowing cast loses nothing.
std::expected<std::int32_t, Error> schema_version(Connection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  if (!statement) {
    return std::unexpected(statement.error());
  }
  auto row = statement->step();
  if (!row) {
    return std::unexpected(row.error());
  }
  if (!*row) {
    return std::unexpected(Error{Code::Storage, "PRAGMA user_version no devolvió ninguna fila"});
  }
  return static_cast<std::int32_t>(statement->column_int64(0));
}

std::expected<void, Error> check_schema_version(Connection& connection, std::size_t script_count) {
  auto applied = applied_count(connection, script_count);
  if (!applied) {
    return std::unexpected(applied.error());
  }
  return {};
}

// Runs the scripts the file lacks and records the new count in one transaction. Any early return
// after BEGIN leaves through the guard's destructor, which rolls back the scripts and user_version
// together, so the next attempt starts from the same version.
std::expected<void, Error> migrate(Connection& connection, std::span<const std::string_view> scripts) {
  auto applied = applied_count(connection, scripts.size());
  if (!applied) {
    return std::unexpected(applied.error());
  }
  if (*applied == scripts.size()) {
    return {};
  }
  auto transaction = Transaction::begin(connection, TransactionKind::Deferred);
  if (!transaction) {
    return std::unexpected(failed("BEGIN", transaction.error()));
  }
  // The stored count is also the index of the first script to run: version 7 of 10 runs indexes 7,
  // 8 and 9, named 8 to 10 in errors.
  for (std::size_t index = *applied; index < scripts.size(); ++index) {
    if (auto ran = connection.execute_script(scripts[index]); !ran) {
      return std::unexpected(failed("migración " + std::to_string(index + 1), ran.error()));
    }
  }
  // PRAGMA takes no parameters; the number is the script count of this build, never outside input.
  if (auto recorded = connection.execute_script("PRAGMA user_version = " + std::to_string(scripts.size()));
      !recorded) {
    return std::unexpected(failed("user_version", recorded.error()));
  }
  // Without this explicit commit the destructor would undo the whole run.
  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(failed("COMMIT", committed.error()));
  }
  return {};
}

}  // namespace qv::db
