// control/services/live_registry.cpp - the registry's operations on lives, games and counters.
#include "control/services/live_registry.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <span>

#include "control/repositories/game_sessions_repo.hpp"
#include "control/repositories/lives_repo.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::control {
namespace {

constexpr log::Target kLog{"control"};
constexpr std::size_t kGameBroadcastSlots = 64;

using control_channel::GameSessionEnded;
using control_channel::GameSessionStarted;
using control_channel::OutboundMessage;

GameSessionStarted started_report(const GameSessionRecord& s) {
  return GameSessionStarted{s.game_session_id, s.live_id, s.game_id, std::string(platform_text(s.platform))};
}

// A non-negative integer member of an object member of `event`; anything else counts as 0.
std::uint64_t count_at(const json::Value& event, const char* object, const char* member) {
  const auto outer = event.find(object);
  if (outer == event.end() || !outer->is_object()) return 0;
  const auto value = outer->find(member);
  if (value == outer->end()) return 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return 0;
}

void add_saturating(std::uint64_t& total, std::uint64_t amount) {
  total = amount > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + amount;
}

}  // namespace

LiveRegistry::LiveRegistry(db::Database database, std::shared_ptr<control_channel::Outbox> outbox, async::Clock& clock)
    : database_(std::move(database)),
      outbox_(std::move(outbox)),
      clock_(clock),
      games_(async::broadcast<Uuid>(kGameBroadcastSlots)),
      ids_([&clock] { return clock.now_ms(); }, [](std::span<std::uint8_t> bytes) {
        const Uuid random = text::random_uuid_v4();
        std::copy_n(random.bytes().begin(), std::min(bytes.size(), random.bytes().size()), bytes.begin());
      }) {}

std::optional<LiveRecord> LiveRegistry::current_live() const {
  std::lock_guard lock(mutex_);
  return state_.live;
}

std::optional<ActiveGameSession> LiveRegistry::active_game_session() const {
  std::lock_guard lock(mutex_);
  if (!state_.live) return std::nullopt;
  ActiveGameSession active{state_.live->live_id, std::nullopt, std::nullopt};
  if (!state_.sessions.empty()) {
    active.game_id = state_.sessions.back().game_id;
    active.game_session_id = state_.sessions.back().game_session_id;
  }
  return active;
}

void LiveRegistry::begin_live(const Uuid& live_id, std::string room_id, std::string unique_id, bool observer,
                              std::int64_t started_at_ms) {
  bool other_live = false;
  {
    std::lock_guard lock(mutex_);
    if (state_.live && state_.live->live_id == live_id) return;
    other_live = state_.live.has_value();
  }
  if (other_live) end_live(EndReason::LiveEnded, started_at_ms);
  LiveRecord live{live_id, std::move(room_id), std::move(unique_id), observer, started_at_ms, std::nullopt,
                  std::nullopt};
  lives_repo::insert(database_, live);
  std::vector<Uuid> connected;
  {
    std::lock_guard lock(mutex_);
    state_.live = live;
    state_.sessions.clear();
    state_.counters = {};
    connected = state_.connected_games;
  }
  kLog.info("control.live.started", {{"live_id", live_id.to_string()}, {"observer", observer}});
  outbox_->send(control_channel::LiveStarted{live.live_id, live.room_id, live.unique_id, live.observer,
                                             text::format_utc_millis(started_at_ms)});
  for (const Uuid& game : connected) games_.send(game);
}

void LiveRegistry::end_live(EndReason reason, std::int64_t ended_at_ms) {
  std::optional<LiveRecord> live;
  std::vector<GameSessionRecord> sessions;
  {
    std::lock_guard lock(mutex_);
    live = std::exchange(state_.live, std::nullopt);
    if (!live) return;
    sessions = std::exchange(state_.sessions, {});
  }
  const std::string ended_at = text::format_utc_millis(ended_at_ms);
  for (const GameSessionRecord& session : sessions) {
    game_sessions_repo::end(database_, session.game_session_id, ended_at_ms);
    outbox_->send(GameSessionEnded{session.game_session_id, ended_at});
  }
  lives_repo::end(database_, live->live_id, ended_at_ms, reason);
  const std::string why(tiktok_capture::as_str(reason));
  kLog.info("control.live.ended", {{"live_id", live->live_id.to_string()}, {"reason", why}});
  outbox_->send(control_channel::LiveEnded{live->live_id, why, ended_at});
}

void LiveRegistry::count_event(const json::Value& event) {
  if (!event.is_object()) return;
  const auto type_member = event.find("type");
  if (type_member == event.end() || !type_member->is_string()) return;
  const std::string& type = type_member->get_ref<const std::string&>();
  std::lock_guard lock(mutex_);
  if (!state_.live) return;
  auto& c = state_.counters;
  if (type == "gift") {
    add_saturating(c.diamonds, count_at(event, "gift", "diamonds_total"));
    add_saturating(c.gifts, count_at(event, "gift", "count"));
  } else if (type == "like") {
    add_saturating(c.likes, count_at(event, "like", "count"));
  } else if (type == "comment") {
    add_saturating(c.comments, 1);
  } else if (type == "follow") {
    add_saturating(c.follows, 1);
  } else if (type == "share") {
    add_saturating(c.shares, 1);
  } else if (type == "subscribe") {
    add_saturating(c.subscribes, 1);
  } else if (type == "viewers") {
    c.viewers = count_at(event, "viewers", "current");
  }
}

std::optional<Uuid> LiveRegistry::start_game_session(const Uuid& game_id, GamePlatform platform,
                                                     std::optional<std::string> roblox_session_id) {
  GameSessionRecord session;
  {
    std::lock_guard lock(mutex_);
    if (!state_.live) return std::nullopt;
    session = GameSessionRecord{ids_.v7(),         state_.live->live_id, game_id, platform, std::move(roblox_session_id),
                                clock_.now_ms(), std::nullopt};
    state_.sessions.push_back(session);
  }
  game_sessions_repo::insert(database_, session);
  outbox_->send(started_report(session));
  games_.send(game_id);
  return session.game_session_id;
}

void LiveRegistry::end_game_session(const Uuid& game_session_id, std::int64_t ended_at_ms) {
  std::optional<GameSessionRecord> now_active;
  {
    std::lock_guard lock(mutex_);
    const auto removed = std::erase_if(state_.sessions, [&](const GameSessionRecord& s) {
      return s.game_session_id == game_session_id;
    });
    if (removed == 0) return;
    if (!state_.sessions.empty()) now_active = state_.sessions.back();
  }
  game_sessions_repo::end(database_, game_session_id, ended_at_ms);
  outbox_->send(GameSessionEnded{game_session_id, text::format_utc_millis(ended_at_ms)});
  if (now_active) outbox_->send(started_report(*now_active));
}

void LiveRegistry::set_roblox_sessions(std::vector<std::pair<Uuid, std::string>> sessions) {
  std::map<Uuid, std::string> wanted;
  for (auto& [game_id, session_id] : sessions) wanted.insert_or_assign(game_id, std::move(session_id));
  std::vector<Uuid> to_end;
  std::vector<std::pair<Uuid, std::string>> to_start;
  {
    std::lock_guard lock(mutex_);
    state_.roblox = wanted;
    if (!state_.live) return;
    std::set<std::string> running;
    for (const GameSessionRecord& s : state_.sessions) {
      if (s.platform != GamePlatform::Roblox) continue;
      if (s.roblox_session_id) running.insert(*s.roblox_session_id);
      const auto entry = wanted.find(s.game_id);
      if (entry == wanted.end() || s.roblox_session_id != entry->second) to_end.push_back(s.game_session_id);
    }
    for (const auto& [game_id, session_id] : wanted) {
      if (!running.contains(session_id)) to_start.emplace_back(game_id, session_id);
    }
  }
  const std::int64_t now = clock_.now_ms();
  for (const Uuid& id : to_end) end_game_session(id, now);
  for (auto& [game_id, session_id] : to_start) {
    static_cast<void>(start_game_session(game_id, GamePlatform::Roblox, std::move(session_id)));
  }
}

std::optional<control_channel::HelloLive> LiveRegistry::hello_live() const {
  std::lock_guard lock(mutex_);
  if (!state_.live) return std::nullopt;
  const LiveRecord& live = *state_.live;
  control_channel::HelloLive hello{live.live_id, live.room_id, live.unique_id, live.observer,
                                   text::format_utc_millis(live.started_at_ms), std::nullopt, std::nullopt};
  if (!state_.sessions.empty()) {
    hello.game_id = state_.sessions.back().game_id;
    hello.game_session_id = state_.sessions.back().game_session_id;
  }
  return hello;
}

std::map<Uuid, std::string> LiveRegistry::roblox_sessions() const {
  std::lock_guard lock(mutex_);
  return state_.roblox;
}

void LiveRegistry::set_connected_games(std::vector<Uuid> game_ids) {
  std::lock_guard lock(mutex_);
  state_.connected_games = std::move(game_ids);
}

SummarySnapshot LiveRegistry::summary_snapshot() const {
  std::lock_guard lock(mutex_);
  SummarySnapshot snapshot;
  if (state_.live) {
    snapshot.live_id = state_.live->live_id;
    snapshot.counters = state_.counters;
  }
  snapshot.game_ids = state_.connected_games;
  for (const auto& [game_id, session] : state_.roblox) snapshot.game_ids.push_back(game_id);
  return snapshot;
}

std::vector<GameSessionRecord> LiveRegistry::game_sessions() const {
  std::lock_guard lock(mutex_);
  return state_.sessions;
}

std::vector<OutboundMessage> LiveRegistry::take_pending() {
  std::lock_guard lock(mutex_);
  return std::exchange(state_.pending, {});
}

void LiveRegistry::put_back(std::vector<OutboundMessage> reports) {
  std::lock_guard lock(mutex_);
  append_pending_locked(std::move(reports));
}

void LiveRegistry::append_pending_locked(std::vector<OutboundMessage> reports) {
  for (OutboundMessage& report : reports) state_.pending.push_back(std::move(report));
  if (state_.pending.size() <= kMaxPendingReports) return;
  const std::size_t dropped = state_.pending.size() - kMaxPendingReports;
  state_.pending.erase(state_.pending.begin(), state_.pending.begin() + static_cast<std::ptrdiff_t>(dropped));
  kLog.warn("control.pending.dropped", {{"count", dropped}});
}

void LiveRegistry::reset() {
  std::lock_guard lock(mutex_);
  state_ = State{};
}

}  // namespace qv::app::control
