// controls/repositories/controls_repo.cpp - upsert, load and clear of the cached documents.
#include "controls/repositories/controls_repo.hpp"

#include <utility>

#include "qv/db/connection.hpp"

namespace qv::app::controls {
namespace {

// Keeps one row per game text and runs its SQL as jobs handed to the database, which the caller
// awaits. Writes go through the writer and so follow one another, which is what the upsert's late
// check relies on. On a conflict the three other columns are replaced together; a new document
// without a version therefore sets the old version to NULL.
constexpr const char* kUpsert =
    "INSERT INTO game_controls (game_id, settings_version, response_json, fetched_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(game_id) DO UPDATE SET settings_version = excluded.settings_version, "
    "response_json = excluded.response_json, fetched_at = excluded.fetched_at";
// The column order is tied to the indexes 0, 1 and 2 read in load().
constexpr const char* kLoad = "SELECT game_id, response_json, fetched_at FROM game_controls";
constexpr const char* kClear = "DELETE FROM game_controls";

}  // namespace

boost::asio::awaitable<std::expected<void, db::Error>> ControlsRepo::upsert(std::string game_id,
                                                                           std::optional<std::string> settings_version,
                                                                           std::string response_json,
                                                                           std::string fetched_at,
                                                                           std::function<bool()> current) const {
  // The job owns its texts and the check, since it runs later than this call.
  auto job = [game_id = std::move(game_id), settings_version = std::move(settings_version),
              response_json = std::move(response_json), fetched_at = std::move(fetched_at),
              current = std::move(current)](db::Connection& c) -> std::expected<void, db::Error> {
    // Asked when the job runs, not when it is queued, so a clear that came in between is noticed.
    // Skipping counts as success: the caller cannot tell it from a write.
    if (!current()) return {};
    auto changed = c.execute(kUpsert, game_id, settings_version, response_json, fetched_at);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(job));
  co_return done;
}

boost::asio::awaitable<std::expected<std::vector<ControlsRow>, db::Error>> ControlsRepo::load() const {
  auto read = [](db::Connection& c) -> std::expected<std::vector<ControlsRow>, db::Error> {
    auto statement = c.prepare(kLoad);
    if (!statement) return std::unexpected(statement.error());
    std::vector<ControlsRow> rows;
    for (;;) {
      auto step = statement->step();
      // A failing step drops the rows gathered so far; the caller gets the full list or an error.
      if (!step) return std::unexpected(step.error());
      // A false step marks the end of the rows, so an empty table gives an empty list.
      if (!*step) return rows;
      rows.push_back(ControlsRow{statement->column_text(0), statement->column_text(1), statement->column_text(2)});
    }
  };
  auto rows = co_await database_.read(std::move(read));
  co_return rows;
}

boost::asio::awaitable<std::expected<void, db::Error>> ControlsRepo::clear() const {
  auto job = [](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(kClear);
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto done = co_await database_.write(std::move(job));
  co_return done;
}

}  // namespace qv::app::controls
