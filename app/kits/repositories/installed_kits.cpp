// kits/repositories/installed_kits.cpp - reading, saving and deleting installation records.
#include "kits/repositories/installed_kits.hpp"

#include <utility>
#include <variant>

#include "qv/db/connection.hpp"
#include "qv/db/statement.hpp"
#include "qv/log/log.hpp"

namespace qv::app::kits {
namespace {

using kits_core::InstalledKit;
using kits_core::InstalledKitRow;
using platform::PlatformError;

// Maps rows of `installed_kits` to kit values and back, through four statements that share one
// column list. Both reading calls step a statement and pass the row to `read_row`, which yields a
// kit or a `BadRow`; `get` turns a `BadRow` into its error, `list` logs it and goes on. Inside a
// database job failures travel as `db::Error`, and they become `PlatformError` only after the
// await.
constexpr log::Target kLog{"kits"};

// The order here is also the column index in `read_row` and the argument order in `save`, so a
// column that is added or moved must change in all three. It is a macro because only literals can
// be joined with the SQL around them at compile time.
#define QV_KIT_COLUMNS "game_id, slug, version, target, root, entry, files_json, conflicts_json, installed_at"
constexpr const char* kGet = "SELECT " QV_KIT_COLUMNS " FROM installed_kits WHERE game_id = ?1";
constexpr const char* kList = "SELECT " QV_KIT_COLUMNS " FROM installed_kits ORDER BY slug";
constexpr const char* kSave =
    "INSERT OR REPLACE INTO installed_kits (" QV_KIT_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
#undef QV_KIT_COLUMNS
constexpr const char* kDelete = "DELETE FROM installed_kits WHERE game_id = ?1";

// Position of `entry` in the list above, counted from 0; the one column that may be NULL.
constexpr int kEntryColumn = 5;

// A row that does not read back: the column that failed and why.
struct BadRow {
  // Empty when column 0 does not hold text.
  std::string game_id;
  int column = -1;
  std::string reason;
};

// The statement must stand on a row. Types are checked first, so a wrong one is reported by its
// column; the content is then left to `read_installed_kit`, whose error names a column too.
std::variant<InstalledKit, BadRow> read_row(const db::Statement& statement) {
  const std::string game_id = statement.column_type(0) == db::ColumnType::Text ? statement.column_text(0) : "";
  std::string texts[9];
  for (int column = 0; column < 9; ++column) {
    const db::ColumnType type = statement.column_type(column);
    // A NULL entry leaves `texts[5]` unused: the row below reads column 5 again as an optional,
    // which keeps "no entry" apart from an empty text.
    if (column == kEntryColumn && type == db::ColumnType::Null) continue;
    if (type != db::ColumnType::Text) {
      // The first wrong column ends the read: a NULL `version`, for example, gives column 2.
      return BadRow{game_id, column, "se esperaba texto, hay " + std::string(db::column_type_name(type))};
    }
    texts[column] = statement.column_text(column);
  }
  const InstalledKitRow row{texts[0], texts[1], texts[2], texts[3], texts[4],
                            statement.column_optional_text(kEntryColumn), texts[6], texts[7], texts[8]};
  auto kit = kits_core::read_installed_kit(row);
  if (!kit) return BadRow{game_id, kit.error().column, kit.error().message()};
  return std::move(*kit);
}

PlatformError bad_row_error(const BadRow& bad) {
  return PlatformError::storage("fila de installed_kits ilegible (columna " + std::to_string(bad.column) +
                                "): " + bad.reason);
}

PlatformError storage(const db::Error& error) { return PlatformError::storage(error.message()); }

}  // namespace

boost::asio::awaitable<std::expected<std::optional<InstalledKit>, PlatformError>> InstalledKits::get(
    std::string game_id) const {
  using Result = std::expected<std::optional<InstalledKit>, PlatformError>;
  // Two layers of `expected`: the outer one carries a database error through `database_.read`, the
  // inner one the answer. An unreadable row is therefore a completed read whose answer is an
  // error.
  auto read = [game_id = std::move(game_id)](db::Connection& c) -> std::expected<Result, db::Error> {
    auto statement = c.prepare(kGet);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(game_id); !bound) return std::unexpected(bound.error());
    auto step = statement->step();
    if (!step) return std::unexpected(step.error());
    // No row is a success that holds nothing, not an error.
    if (!*step) return Result(std::nullopt);
    auto row = read_row(*statement);
    if (auto* bad = std::get_if<BadRow>(&row)) return Result(std::unexpected(bad_row_error(*bad)));
    return Result(std::get<InstalledKit>(std::move(row)));
  };
  auto outcome = co_await database_.read(std::move(read));
  if (!outcome) co_return std::unexpected(storage(outcome.error()));
  co_return std::move(*outcome);
}

boost::asio::awaitable<std::expected<std::vector<InstalledKit>, PlatformError>> InstalledKits::list() const {
  auto read = [](db::Connection& c) -> std::expected<std::vector<InstalledKit>, db::Error> {
    auto statement = c.prepare(kList);
    if (!statement) return std::unexpected(statement.error());
    std::vector<InstalledKit> kits;
    // The loop ends only through its returns: an engine error drops the kits gathered so far, the
    // end of the rows hands them over.
    for (;;) {
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      if (!*step) return kits;
      auto row = read_row(*statement);
      if (auto* bad = std::get_if<BadRow>(&row)) {
        kLog.warn("kits.row_skipped", {{"game_id", bad->game_id}, {"column", bad->column}});
        continue;
      }
      kits.push_back(std::get<InstalledKit>(std::move(row)));
    }
  };
  auto outcome = co_await database_.read(std::move(read));
  if (!outcome) co_return std::unexpected(storage(outcome.error()));
  co_return std::move(*outcome);
}

boost::asio::awaitable<std::expected<void, PlatformError>> InstalledKits::save(InstalledKit kit) const {
  // `to_row` runs while the closure is built, on the calling coroutine, so the write job only
  // binds and executes.
  auto job = [row = kits_core::to_row(kit)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(kSave, row.game_id, row.slug, row.version, row.target, row.root, row.entry,
                             row.files_json, row.conflicts_json, row.installed_at);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(job));
  if (!done) co_return std::unexpected(storage(done.error()));
  co_return std::expected<void, PlatformError>{};
}

boost::asio::awaitable<std::expected<void, PlatformError>> InstalledKits::remove(std::string game_id) const {
  auto job = [game_id = std::move(game_id)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(kDelete, game_id);
    // Only failure is tested; a delete that matched no row passes as success.
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(job));
  if (!done) co_return std::unexpected(storage(done.error()));
  co_return std::expected<void, PlatformError>{};
}

}  // namespace qv::app::kits
