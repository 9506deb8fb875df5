// control/services/live_registry.hpp - the agent's one record of the current live and its games.
//
// The capture link begins and ends lives and counts their events, the local API opens and closes
// game sessions, the dispatcher keeps the Roblox sessions the server announces, and the control
// service restores the registry at start, closing the lives an earlier run left open. Every change
// is mirrored in the tables `lives` and `game_sessions` through writer jobs queued without waiting
// and reported through the outbox. Lifecycle reports that could not be sent (crash recovery, a
// network blip) wait in the pending list, oldest first, until the channel connects; the list holds
// at most 10,000, the oldest dropped with "control.pending.dropped".
//
// Lives on: any thread. One mutex guards the state, held only for the in-memory part of each
// operation and never across an await, a writer job, a report or a broadcast.
// Errors: `restore` fails with the qv::db::Error of a read; unreadable rows are skipped and logged.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "control/models/live_records.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/control_channel/outbox.hpp"
#include "qv/control_channel/ports.hpp"
#include "qv/db/database.hpp"
#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::control {

inline constexpr std::size_t kMaxPendingReports = 10'000;

class LiveRegistry final : public control_channel::UnsentReports {
 public:
  LiveRegistry(db::Database database, std::shared_ptr<control_channel::Outbox> outbox, async::Clock& clock);

  [[nodiscard]] std::optional<LiveRecord> current_live() const;
  [[nodiscard]] std::optional<ActiveGameSession> active_game_session() const;

  void begin_live(const Uuid& live_id, std::string room_id, std::string unique_id, bool observer,
                  std::int64_t started_at_ms);
  void end_live(EndReason reason, std::int64_t ended_at_ms);
  // One live event in its JSON form; totals saturate at the largest 64-bit value.
  void count_event(const json::Value& event);

  // None when no live is current.
  std::optional<Uuid> start_game_session(const Uuid& game_id, GamePlatform platform,
                                         std::optional<std::string> roblox_session_id);
  void end_game_session(const Uuid& game_session_id, std::int64_t ended_at_ms);
  void set_roblox_sessions(std::vector<std::pair<Uuid, std::string>> sessions);
  [[nodiscard]] std::map<Uuid, std::string> roblox_sessions() const;
  void set_connected_games(std::vector<Uuid> game_ids);

  [[nodiscard]] SummarySnapshot summary_snapshot() const;
  // The current live as the hello reports it, with its active game session.
  [[nodiscard]] std::optional<control_channel::HelloLive> hello_live() const;
  [[nodiscard]] std::vector<GameSessionRecord> game_sessions() const;
  [[nodiscard]] std::vector<control_channel::OutboundMessage> take_pending();
  void put_back(std::vector<control_channel::OutboundMessage> reports) override;
  void reset();

  // Closes the lives an earlier run left open ("chrome_crashed", at the instant each was last
  // seen) and queues their reports in the pending list. A live of this process stays open.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> restore();

  // Game ids whose configuration is wanted: connected games when a live begins, started games.
  [[nodiscard]] async::BroadcastReceiver<Uuid> subscribe_games() const { return games_.subscribe(); }

 private:
  struct State {
    std::optional<LiveRecord> live;
    std::vector<GameSessionRecord> sessions;
    std::vector<Uuid> connected_games;
    std::vector<control_channel::OutboundMessage> pending;
    control_channel::LiveCounters counters;
    std::map<Uuid, std::string> roblox;
  };

  // Appends under the lock, dropping the oldest beyond the bound.
  void append_pending_locked(std::vector<control_channel::OutboundMessage> reports);
  [[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> recover(const LiveRecord& live,
                                                                                std::int64_t last_seen_ms);

  db::Database database_;
  std::shared_ptr<control_channel::Outbox> outbox_;
  async::Clock& clock_;
  async::BroadcastSender<Uuid> games_;

  mutable std::mutex mutex_;  // guards state_ and ids_ (the generator keeps its last instant)
  State state_;
  text::UuidGenerator ids_;
};

}  // namespace qv::app::control
