// live_profiles/services/bridge.hpp - the capture bus to the orchestrator: arming and live events.
//
// `LiveBridge` keeps the live the orchestrator is armed for in step with the current live and
// forwards that live's events to the `LiveFeed` without waiting (a full queue drops the event,
// logged "live_profiles.bridge.mailbox_full"). The current live is the registry's; while the
// registry has none yet (the capture link registers a live a moment after the bus announced it),
// it is the last live started on the bridge's own subscription, until that live ends. Events of
// any other live are dropped, except in test mode, when every live event is forwarded. The first
// event of a live the bridge is not armed for arms it before the event is queued.
//
// `run_bridge` feeds one subscription into it and re-checks the arming every 500 ms (first check
// at once) and on every live start; it ends, logged "live_profiles.bridge_closed", when the
// subscription closes. `run_live_game` clears the live game once each time capture goes from
// running to idle or ended. `run_game_watch` reconciles the active profile each time the current
// live's game changes (checked every 500 ms).
//
// Lives on: the bridge task; the armed state behind a mutex held only to compare and store.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/live_runtime.hpp"
#include "qv/async/clock.hpp"
#include "qv/text/ids.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/tiktok_capture/capture_event.hpp"

namespace qv::app::live_profiles {

inline constexpr std::int64_t kArmCheckMs = 500;
inline constexpr std::int64_t kGameWatchMs = 500;

struct BridgeParts {
  // The registry's current live; none when no live is current.
  std::function<std::optional<text::Uuid>()> current_live_id;
  std::shared_ptr<LiveFeed> feed;
  // Whether test mode lasts.
  std::function<bool()> test_mode;
};

class LiveBridge {
 public:
  explicit LiveBridge(BridgeParts parts) : parts_(std::move(parts)) {}

  void on_event(const tiktok_capture::CaptureEvent& event);
  // Arms the feed for the current live, or disarms it when that differs from the armed one.
  void sync_armed_live();

 private:
  void on_live_event(const tiktok_decoder::LiveEvent& event);
  std::optional<text::Uuid> current_live() const;

  BridgeParts parts_;
  std::mutex mutex_;  // guards the two below, held only to compare and store
  std::optional<text::Uuid> armed_;
  std::optional<text::Uuid> started_;  // the last live started on this subscription, until it ends
};

[[nodiscard]] boost::asio::awaitable<void> run_bridge(tiktok_capture::CaptureBus::Receiver events,
                                                      std::shared_ptr<LiveBridge> bridge, async::Clock& clock);

[[nodiscard]] boost::asio::awaitable<void> run_live_game(tiktok_capture::CaptureBus::Receiver events,
                                                         std::shared_ptr<ActiveService> active);

// Whether the game seen now differs from the last one seen; stores it when it does.
class GameWatch {
 public:
  bool changed(std::optional<std::string> game_id);

 private:
  std::optional<std::string> last_;
};

[[nodiscard]] boost::asio::awaitable<void> run_game_watch(CurrentGameSource current_game,
                                                          std::shared_ptr<ActiveService> active, async::Clock& clock);

}  // namespace qv::app::live_profiles
