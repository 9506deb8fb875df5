// diagnostics/database_facts.cpp - the store's facts through read-only connections.
#include "diagnostics/database_facts.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "platform/errors/storage_error.hpp"

namespace qv::app::diagnostics {
namespace {

struct RowCounts {
  std::int64_t settings = 0;
  std::int64_t session = 0;
  std::int64_t user_preferences = 0;
};

// The first column of the single row of a fixed statement.
template <class Value>
std::expected<Value, db::Error> single_value(db::Connection& connection, std::string_view sql) {
  std::expected<db::Statement, db::Error> statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  std::expected<bool, db::Error> row = statement->step();
  if (!row) return std::unexpected(row.error());
  // A step that succeeds without a row is an error too, and its text names the statement, so
  // callers never see a made-up value.
  if (!*row) return std::unexpected(db::Error{db::Code::Storage, std::string(sql) + ": sin filas"});
  // Chosen at compile time: a string is read as text and any other `Value` as a 64-bit integer, so
  // only types built from one fit.
  if constexpr (std::is_same_v<Value, std::string>) {
    return statement->column_text(0);
  } else {
    return statement->column_int64(0);
  }
}

std::expected<RowCounts, db::Error> count_rows(db::Connection& connection) {
  RowCounts counts;
  // Table names are fixed here; nothing from outside reaches this SQL.
  const std::array<std::pair<std::string_view, std::int64_t*>, 3> tables = {{
      {"SELECT COUNT(*) FROM settings", &counts.settings},
      {"SELECT COUNT(*) FROM session", &counts.session},
      {"SELECT COUNT(*) FROM user_preferences", &counts.user_preferences},
  }};
  // Each count is written straight into its field through the pointer. The first failure drops the
  // counts already taken.
  for (const auto& [sql, out] : tables) {
    std::expected<std::int64_t, db::Error> count = single_value<std::int64_t>(connection, sql);
    if (!count) return std::unexpected(count.error());
    *out = *count;
  }
  return counts;
}

}  // namespace

boost::asio::awaitable<std::expected<DatabaseFacts, platform::PlatformError>> read_database_facts(
    const db::Database& database, async::Runtime& runtime) {
  DatabaseFacts facts;
  std::expected<RowCounts, db::Error> counts = co_await database.read(count_rows);
  if (!counts) co_return std::unexpected(platform::storage_error(counts.error()));
  facts.settings_rows = counts->settings;
  facts.session_rows = counts->session;
  facts.user_preferences_rows = counts->user_preferences;

  // A local that outlives the job below, which holds it by reference while this coroutine is
  // suspended.
  const std::filesystem::path path = database.path();
  facts.size_bytes = co_await runtime.run_blocking([&path]() -> std::uint64_t {
    std::error_code error;
    // Measures the main database file alone; in WAL mode, recent changes may still sit in a
    // separate "-wal" file that is not counted.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
  });

  std::expected<std::int64_t, db::Error> version = co_await database.read(
      [](db::Connection& connection) { return single_value<std::int64_t>(connection, "PRAGMA user_version"); });
  if (!version) co_return std::unexpected(platform::storage_error(version.error()));
  facts.user_version = *version;

  std::expected<std::string, db::Error> mode = co_await database.read(
      [](db::Connection& connection) { return single_value<std::string>(connection, "PRAGMA journal_mode"); });
  if (!mode) co_return std::unexpected(platform::storage_error(mode.error()));
  facts.journal_mode = std::move(*mode);
  co_return facts;
}

}  // namespace qv::app::diagnostics
