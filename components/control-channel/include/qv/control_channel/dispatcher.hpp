// qv/control_channel/dispatcher.hpp - every server message of the running client enters the agent here.
//
// For each message, in arrival order: a copy goes to the application's server-message bus at once,
// release information goes to the update sink, and then the channel's own reactions run: the clock
// skew and the Roblox sessions of a hello or summary ack, and configuration downloads for games in
// play whose announced version the cache does not hold. Forwarding never waits for a download:
// the reactions run in a second task of the dispatcher, in message order, one at a time, so a
// stalled download cannot make the dispatcher fall behind the client's 64 slots. Games that come
// into play (the registry's game broadcast) have their configuration downloaded without a hint.
//
//   co_await run_dispatcher(DispatcherParts{client_messages, registry_games, bus, ports, sinks, &clock});
//
// Lives on: one task (plus its reactions task on the same executor); ends when the client's
// channel closes, after the reactions already taken have run. Aborting it cancels both.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/control_channel/messages.hpp"

namespace qv::control_channel {

struct ReleaseSignal {
  enum class Source : std::uint8_t { Push, Hello, SummaryAck };
  std::optional<std::string> version;
  std::optional<std::string> pub_date;
  Source source = Source::Push;
};

// "push", "hello", "summary_ack".
[[nodiscard]] std::string_view source_text(ReleaseSignal::Source source);

class ReleaseSink {
 public:
  virtual ~ReleaseSink() = default;
  virtual void on_release_signal(const ReleaseSignal& signal) = 0;
};

// Where the update area registers its sink; empty until it does.
class ReleaseSinkSlot {
 public:
  void set(std::shared_ptr<ReleaseSink> sink);
  [[nodiscard]] std::shared_ptr<ReleaseSink> get() const;

 private:
  mutable std::mutex mutex_;  // guards sink_ for the copy of the reference
  std::shared_ptr<ReleaseSink> sink_;
};

// What the dispatcher needs of the live registry, the configuration cache and the skew store.
class DispatchPorts {
 public:
  virtual ~DispatchPorts() = default;
  // The games in play: the connected games, then the games with a Roblox session.
  [[nodiscard]] virtual std::vector<Uuid> games_in_play() = 0;
  // Game id to Roblox session id.
  [[nodiscard]] virtual std::map<Uuid, std::string> roblox_sessions() = 0;
  virtual void set_roblox_sessions(std::vector<std::pair<Uuid, std::string>> sessions) = 0;
  [[nodiscard]] virtual std::optional<std::uint32_t> cached_version(const Uuid& game_id) = 0;
  // Downloads a game's configuration (a failure is the sync's to log).
  [[nodiscard]] virtual boost::asio::awaitable<void> sync_game(Uuid game_id, std::optional<std::uint32_t> hint) = 0;
  // Keeps the measured skew in memory and persists it (a failure is logged there).
  [[nodiscard]] virtual boost::asio::awaitable<void> store_skew(std::int64_t skew_ms, std::string measured_at) = 0;
};

struct DispatcherParts {
  async::BroadcastReceiver<ServerMessage> messages;          // the running client's
  std::optional<async::BroadcastReceiver<Uuid>> games;       // games coming into play
  async::BroadcastSender<ServerMessage> bus;                 // the application's
  std::shared_ptr<DispatchPorts> ports;
  std::shared_ptr<ReleaseSinkSlot> sinks;
  async::Clock* clock = nullptr;
};

[[nodiscard]] boost::asio::awaitable<void> run_dispatcher(DispatcherParts parts);

}  // namespace qv::control_channel
