// qv/db/migrate.hpp - bringing a file's schema up to the migrations this agent knows.
//
// The file's "PRAGMA user_version" (signed 32-bit) says how many scripts it has run. At that
// count nothing runs. Below it, the remaining scripts run in order inside one deferred
// transaction that also records the new user_version, so the file ends either fully migrated or
// exactly as it was. A negative version, or one above the known count (a file from a newer
// agent), is refused without writing anything.
//
// Lives on: the thread that uses the connection (the start-up thread, before the writer starts).
// Errors: qv::db::Error: Code::NewerSchema (version above the scripts), Code::Migration (negative
// version, a failing script or commit; the detail names the migration and the SQL), Code::Storage
// (the version cannot be read: not a database, locked).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "qv/db/connection.hpp"
#include "qv/db/error.hpp"

namespace qv::db {

// The file's user_version (Code::Storage when it cannot be read).
[[nodiscard]] std::expected<std::int32_t, Error> schema_version(Connection& connection);

// Refuses a version that `migrate` would refuse, without writing: for checking a file before
// anything else touches it.
[[nodiscard]] std::expected<void, Error> check_schema_version(Connection& connection, std::size_t script_count);

// Runs the scripts after the file's version, as described above.
[[nodiscard]] std::expected<void, Error> migrate(Connection& connection, std::span<const std::string_view> scripts);

}  // namespace qv::db
