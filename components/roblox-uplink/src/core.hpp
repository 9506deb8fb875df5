// roblox_uplink/src/core.hpp - the state the uplink shares with its workers.
//
// Lives on: any thread; `mutex` guards `state` and is held only for in-memory steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "qv/log/log.hpp"
#include "qv/roblox_uplink/uplink.hpp"
#include "qv/text/ids.hpp"

namespace qv::roblox_uplink {

inline constexpr log::Target kUplinkLog{"roblox_uplink"};

struct GameUplink {
  std::string session_id;
  std::string last_code;
  std::optional<Mailbox> mailbox;
  std::shared_ptr<async::Notify> wake = std::make_shared<async::Notify>();
  std::uint64_t generation = 0;  // raised whenever a batch read earlier must not be sent again
  AbortTask worker;              // empty until the worker is started
  std::uint32_t attempt = 0;
  UplinkState state = UplinkState::Active;
};

struct SharedState {
  std::optional<std::string> live_id;
  bool live_confirmed = false;
  std::map<std::string, GameUplink, std::less<>> games;
  std::deque<std::optional<std::string>> pending_lives;  // oldest first
  bool released = false;                                 // the last handle let go: no more workers
};

struct UplinkCore {
  explicit UplinkCore(UplinkParts given) : parts(std::move(given)) {}

  // Unix milliseconds for stored times; 0 before 1970.
  [[nodiscard]] std::int64_t stored_now_ms() const { return std::max<std::int64_t>(0, parts.clock->now_ms()); }
  // A worker's generator seed: the last eight bytes of a fresh version-7 id, big-endian.
  [[nodiscard]] std::uint64_t next_seed();
  void wake_all();
  // Saves the state rows of those games that still exist.
  [[nodiscard]] boost::asio::awaitable<void> save_game_states(std::vector<std::string> game_ids);

  const UplinkParts parts;
  mutable std::mutex mutex;
  SharedState state;

 private:
  std::mutex ids_mutex_;  // the generator keeps its last millisecond and bits
  text::UuidGenerator ids_;
};

// The worker of one game; ends only when cancelled.
[[nodiscard]] boost::asio::awaitable<void> uplink_worker_task(std::shared_ptr<UplinkCore> core, std::string game_id,
                                                              std::shared_ptr<async::Notify> wake, std::uint64_t seed);

}  // namespace qv::roblox_uplink
