// qv/roblox_uplink/uplink.hpp - relays the current live's events to the Roblox games with a session.
//
// The uplink holds the current live, the games with an active session and one worker task per
// game. `push_event` queues an event once for every active game in the outbox and wakes their
// workers; each worker reads its game's queue in batches, posts them, deletes what the cloud took
// or refused, pauses its game (or, on a plain 403, every game) and otherwise waits: a backoff, a
// 429's delay, or its wake-up. Workers send only while the live is confirmed, that is, after the
// cloud acknowledged the message that reported it (`confirm_live`, `confirm_pending`).
//
//   auto uplink = Uplink::create({transport, store, tokens, &clock, spawn_on(runtime)});
//   co_await uplink->set_live(live_id);
//   co_await uplink->apply_sessions({{game_id, session_id}}, true);
//   uplink->confirm_live(live_id);
//   co_await uplink->push_event(event_json);
//
// Dropping the last `shared_ptr<Uplink>` stops every worker (cancelled at its next wait). Every
// failure is logged under "roblox_uplink." and the uplink goes on; none reaches the caller.
//
// Lives on: any thread. One mutex guards the shared state, held only for short in-memory steps,
// never across a database job, a token call, a request or a wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"
#include "qv/roblox_uplink/replies.hpp"
#include "qv/roblox_uplink/uplink_state.hpp"

namespace qv::async {
class Clock;
class Runtime;
}  // namespace qv::async

namespace qv::roblox_uplink {

class UplinkStore;
class UplinkTransport;
class TokenSource;
struct UplinkCore;

// Cancels one started task; no effect once it has ended.
using AbortTask = std::function<void()>;
// Starts a task and gives its abort.
using Spawn = std::function<AbortTask(boost::asio::awaitable<void>, std::string_view name)>;
// Starts tasks on `runtime`, which must outlive them.
[[nodiscard]] Spawn spawn_on(async::Runtime& runtime);

struct UplinkParts {
  std::shared_ptr<UplinkTransport> transport;
  std::shared_ptr<UplinkStore> store;
  std::shared_ptr<TokenSource> tokens;
  async::Clock* clock = nullptr;  // waits and stored times; outlives the uplink's workers
  Spawn spawn;                    // starts the workers
};

// A game announced by the control channel: the game id as lower-case hyphenated UUID text.
struct SessionPair {
  std::string game_id;
  std::string session_id;

  friend bool operator==(const SessionPair&, const SessionPair&) = default;
};

struct GameSnapshot {
  std::string game_id;
  std::string session_id;
  UplinkState state = UplinkState::Active;
  std::uint32_t attempt = 0;
  std::string last_code;
  std::optional<Mailbox> mailbox;

  friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;
};

struct UplinkSnapshot {
  std::optional<std::string> live_id;
  bool live_confirmed = false;
  std::vector<GameSnapshot> games;  // ascending game id

  friend bool operator==(const UplinkSnapshot&, const UplinkSnapshot&) = default;
};

class Uplink {
 public:
  // Empty: no live, not confirmed, no games; starts no task.
  [[nodiscard]] static std::shared_ptr<Uplink> create(UplinkParts parts);
  ~Uplink();
  Uplink(const Uplink&) = delete;
  Uplink& operator=(const Uplink&) = delete;

  // Queues `event` (a live event's JSON object) for every active game when its `live_id` is the
  // current live and its `test` is not true; the stored text has `game_id` set to the game and
  // every object's keys sorted. Completes once the insert is queued on the writer (waiting while
  // its queue is full); the games that got a row are woken once it is committed.
  [[nodiscard]] boost::asio::awaitable<void> push_event(json::Value event);
  // Adds or refreshes the games, starts missing workers, saves their state rows, wakes every
  // worker. `resume_forbidden` first makes every paused_forbidden game active again.
  [[nodiscard]] boost::asio::awaitable<void> apply_sessions(std::vector<SessionPair> pairs, bool resume_forbidden);
  // Forgets the game when it runs under `session_id`, stops its worker and deletes its queue and
  // state row.
  [[nodiscard]] boost::asio::awaitable<void> session_ended(std::string game_id, std::string session_id);
  // Makes `live_id` current (unconfirmed when it changed) and deletes the rows of other lives.
  [[nodiscard]] boost::asio::awaitable<void> set_live(std::string live_id);
  // Forgets `previous_live_id` when it is current, so that no batch read under it is sent again,
  // and deletes the rows that no longer matter.
  [[nodiscard]] boost::asio::awaitable<void> clear_live(std::string previous_live_id);

  // Appends the live reported in a summary (none when it reported none), to be matched in order
  // by the cloud's acknowledgements.
  void note_pending_live(std::optional<std::string> live_id);
  // Empties the pending lives; confirms the live when `candidate` is the current live.
  void confirm_live(const std::optional<std::string>& candidate);
  // Takes the oldest pending live; confirms the live when it is the current live.
  void confirm_pending();
  void wake_all();

  [[nodiscard]] UplinkSnapshot snapshot() const;

 private:
  explicit Uplink(std::shared_ptr<UplinkCore> core);

  std::shared_ptr<UplinkCore> core_;
};

}  // namespace qv::roblox_uplink
