// qv/local_api/connected_games.hpp - which games are connected now, and how.
//
// An entry per game id, made on the game's first admitted connection and kept after it leaves:
// open WebSocket connections, polls in flight, when its last poll ended (monotonic) and since
// when it is connected (wall time). `admit` counts a connection in and gives a guard whose
// destruction counts it out; when a game has nothing left the session registry hears `idle`, and
// every admission tells it `connect`. The registry is called after this table's lock is
// released: the two locks are never held together.
//
// Active rule: a game is active while it has a WebSocket connection or a poll in flight, or while
// its last poll ended less than 60 whole seconds ago (or lies after now).
//
// Lives on: any thread (one short-held mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/async/clock.hpp"
#include "qv/local_api/resolution.hpp"
#include "qv/text/ids.hpp"

namespace qv::local_api {

class SessionRegistry;

inline constexpr std::int64_t kPollActiveMs = 60'000;

struct ConnectedGame {
  std::string name;
  std::optional<std::int64_t> last_poll_mono_ms;
  std::uint64_t ws_connections = 0;
  std::uint64_t polls_in_flight = 0;
  std::int64_t connected_since_ms = 0;
  GamePlatform platform = GamePlatform::None;
};

[[nodiscard]] bool is_active(const ConnectedGame& game, std::int64_t now_mono_ms);

enum class ConnectionKind : std::uint8_t { Poll, WebSocket };

class ConnectedGames : public std::enable_shared_from_this<ConnectedGames> {
 public:
  // Counts one connection back out when destroyed; move-only.
  class Guard {
   public:
    Guard(std::shared_ptr<ConnectedGames> games, text::Uuid game_id, ConnectionKind kind);
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    std::shared_ptr<ConnectedGames> games_;
    text::Uuid game_id_;
    ConnectionKind kind_;
  };

  // `hook` may be null (no sessions are kept).
  [[nodiscard]] static std::shared_ptr<ConnectedGames> create(std::shared_ptr<async::Clock> clock,
                                                             std::shared_ptr<SessionRegistry> hook);

  [[nodiscard]] Guard admit(const Resolution& resolution, ConnectionKind kind);

  // A copy of the entries, in game id order.
  [[nodiscard]] std::vector<std::pair<text::Uuid, ConnectedGame>> entries() const;
  // The ids of the entries active at the monotonic now.
  [[nodiscard]] std::vector<text::Uuid> active_ids() const;
  [[nodiscard]] const async::Clock& clock() const { return *clock_; }

 private:
  ConnectedGames(std::shared_ptr<async::Clock> clock, std::shared_ptr<SessionRegistry> hook);
  void release(const text::Uuid& game_id, ConnectionKind kind);

  std::shared_ptr<async::Clock> clock_;
  std::shared_ptr<SessionRegistry> hook_;
  mutable std::mutex mutex_;  // guards games_ for one short update or copy
  std::map<text::Uuid, ConnectedGame> games_;
};

// The active entries' ids and `further`, each once, in ascending game id order.
[[nodiscard]] std::vector<text::Uuid> active_game_ids(const ConnectedGames& games, std::vector<text::Uuid> further);

}  // namespace qv::local_api
