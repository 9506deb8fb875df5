// control/services/live_registry_restore.cpp - crash recovery: closing the lives left open.
//
// A live found open that is not this process's own ended when it was last seen; its open game
// sessions end then too, or at their own start when they began after that. A row that cannot be
// read is logged "control.restore.row_skipped" and skipped, so one bad row never keeps the other
// lives open.
#include <algorithm>

#include "control/repositories/game_sessions_repo.hpp"
#include "control/repositories/lives_repo.hpp"
#include "control/services/live_registry.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::control {
namespace {

constexpr log::Target kLog{"control"};

void log_skipped(std::string_view table, const UnreadableRow& row) {
  kLog.warn("control.restore.row_skipped", {{"table", table}, {"key", row.key}, {"reason", row.reason}});
}

}  // namespace

boost::asio::awaitable<std::expected<void, db::Error>> LiveRegistry::restore() {
  std::optional<Uuid> own;
  {
    std::lock_guard lock(mutex_);
    if (state_.live) own = state_.live->live_id;
  }
  auto open = co_await lives_repo::list_open(database_);
  if (!open) co_return std::unexpected(open.error());
  for (const RowRead<lives_repo::OpenLive>& row : *open) {
    if (!row) {
      log_skipped("lives", row.error());
      continue;
    }
    if (own && row->live.live_id == *own) continue;
    auto recovered = co_await recover(row->live, row->last_seen_ms);
    if (!recovered) co_return recovered;
  }
  co_return std::expected<void, db::Error>{};
}

boost::asio::awaitable<std::expected<void, db::Error>> LiveRegistry::recover(const LiveRecord& live,
                                                                            std::int64_t last_seen_ms) {
  auto sessions = co_await game_sessions_repo::list_open(database_, live.live_id);
  if (!sessions) co_return std::unexpected(sessions.error());
  std::vector<control_channel::OutboundMessage> reports;
  for (const RowRead<GameSessionRecord>& session : *sessions) {
    if (!session) {
      log_skipped("game_sessions", session.error());
      continue;
    }
    const std::int64_t ended_at_ms = std::max(session->started_at_ms, last_seen_ms);
    game_sessions_repo::end(database_, session->game_session_id, ended_at_ms);
    reports.emplace_back(control_channel::GameSessionEnded{session->game_session_id, text::format_utc_millis(ended_at_ms)});
  }
  lives_repo::end(database_, live.live_id, last_seen_ms, EndReason::ChromeCrashed);
  kLog.info("control.live.recovered", {{"live_id", live.live_id.to_string()}, {"reason", "chrome_crashed"}});
  reports.emplace_back(control_channel::LiveEnded{live.live_id, "chrome_crashed", text::format_utc_millis(last_seen_ms)});
  std::lock_guard lock(mutex_);
  append_pending_locked(std::move(reports));
  co_return std::expected<void, db::Error>{};
}

}  // namespace qv::app::control
