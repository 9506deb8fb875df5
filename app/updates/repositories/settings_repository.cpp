// updates/repositories/settings_repository.cpp - creating, reading and writing the settings row.
#include "updates/repositories/settings_repository.hpp"

#include "qv/db/connection.hpp"

namespace qv::app::updates {
namespace {

using updates_core::UpdateSettings;

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS update_settings (id INTEGER PRIMARY KEY CHECK (id = 1), auto_check INTEGER NOT NULL "
    "DEFAULT 1, last_check_at TEXT NULL, last_run_version TEXT NULL, postponed_version TEXT NULL, confirmed_version "
    "TEXT NULL, rejected_version TEXT NULL, notice_shown_version TEXT NULL, latest_etag TEXT NULL, downloaded_version "
    "TEXT NULL, download_etag TEXT NULL, relaunch_minimized INTEGER NOT NULL DEFAULT 0 CHECK (relaunch_minimized IN "
    "(0, 1))); INSERT OR IGNORE INTO update_settings (id) VALUES (1);";
constexpr std::string_view kRead =
    "SELECT auto_check, last_check_at, last_run_version, postponed_version, confirmed_version, rejected_version, "
    "notice_shown_version, latest_etag, downloaded_version, download_etag, relaunch_minimized FROM update_settings "
    "WHERE id = 1";
constexpr std::string_view kWrite =
    "UPDATE update_settings SET auto_check = ?1, last_check_at = ?2, last_run_version = ?3, postponed_version = ?4, "
    "confirmed_version = ?5, rejected_version = ?6, notice_shown_version = ?7, latest_etag = ?8, downloaded_version = "
    "?9, download_etag = ?10, relaunch_minimized = ?11 WHERE id = 1";

std::string store_text(const db::Error& error) { return error.message(); }

}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> UpdateSettingsRepository::ensure_table() const {
  auto job = [](db::Connection& c) -> std::expected<void, db::Error> { return c.execute_script(kCreate); };
  auto job_done = db_.write(std::move(job));
  auto done = co_await std::move(job_done);
  if (!done) co_return std::unexpected(store_text(done.error()));
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<UpdateSettings, std::string>> UpdateSettingsRepository::load() const {
  auto read = [](db::Connection& c) -> std::expected<UpdateSettings, db::Error> {
    auto statement = c.prepare(kRead);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(db::Error{db::Code::Storage, "no hay fila de ajustes de actualización"});
    UpdateSettings s;
    s.auto_check = statement->column_int64(0) != 0;
    s.last_check_at = statement->column_optional_text(1);
    s.last_run_version = statement->column_optional_text(2);
    s.postponed_version = statement->column_optional_text(3);
    s.confirmed_version = statement->column_optional_text(4);
    s.rejected_version = statement->column_optional_text(5);
    s.notice_shown_version = statement->column_optional_text(6);
    s.latest_etag = statement->column_optional_text(7);
    s.downloaded_version = statement->column_optional_text(8);
    s.download_etag = statement->column_optional_text(9);
    s.relaunch_minimized = statement->column_int64(10) != 0;
    return s;
  };
  auto row = db_.read(std::move(read));
  auto loaded = co_await std::move(row);
  if (!loaded) co_return std::unexpected(store_text(loaded.error()));
  co_return std::move(*loaded);
}

boost::asio::awaitable<std::expected<void, std::string>> UpdateSettingsRepository::save(UpdateSettings s) const {
  auto job = [s = std::move(s)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute(kWrite, std::int64_t{s.auto_check ? 1 : 0}, s.last_check_at, s.last_run_version,
                             s.postponed_version, s.confirmed_version, s.rejected_version, s.notice_shown_version,
                             s.latest_etag, s.downloaded_version, s.download_etag,
                             std::int64_t{s.relaunch_minimized ? 1 : 0});
    if (!changed) return std::unexpected(changed.error());
    return {};
  };
  auto job_done = db_.write(std::move(job));
  auto done = co_await std::move(job_done);
  if (!done) co_return std::unexpected(store_text(done.error()));
  co_return std::expected<void, std::string>{};
}

}  // namespace qv::app::updates
