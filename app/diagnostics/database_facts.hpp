// diagnostics/database_facts.hpp - row counts, file size, schema version and journal mode of the store.
//
// The three row counts ("settings", then "session", then "user_preferences") run on one read-only
// connection on the blocking pool and stop at the first failure; the file size is read on the
// blocking pool (0 when it cannot be read); "PRAGMA user_version" and "PRAGMA journal_mode" each
// run on a read-only connection of their own.
//
// Lives on: the awaiting task's executor; the reads run on the blocking pool.
// Errors: platform::PlatformError (Storage) with the database layer's text, "lectura interrumpida:
// ..." when a read was interrupted.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>

#include "diagnostics/documents.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"

namespace qv::app::diagnostics {

[[nodiscard]] boost::asio::awaitable<std::expected<DatabaseFacts, platform::PlatformError>> read_database_facts(
    const db::Database& database, async::Runtime& runtime);

}  // namespace qv::app::diagnostics
