// roblox_bridge/services/bridge_shared.hpp - what the bridge's tasks, its views and the control side share.
//
// The live the control side last reported in a hello (`hello_live`), the live last applied to the
// uplink (`tracked_live`), and the uplink itself, present exactly while the bridge is enabled.
// Installing or removing the uplink starts `tracked_live` from none again, so the next live sync
// applies the registry's live to the new uplink. The status of the bridge is read here too.
//
// Lives on: any thread. One mutex guards the three fields, held only to copy or swap them: never
// across a wait and never together with the uplink's own lock. A removed uplink is released after
// the lock is let go (its release stops its workers).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control/services/roblox_live_port.hpp"
#include "qv/roblox_uplink/uplink.hpp"
#include "roblox_bridge/models/bridge_status.hpp"

namespace qv::app::roblox_bridge {

// What a live sync has to do to the uplink: forget `previous`, then make `current` its live.
struct LiveChange {
  std::optional<std::string> previous;
  std::optional<std::string> current;
  std::shared_ptr<roblox_uplink::Uplink> uplink;  // none while disabled
};

class BridgeShared final : public BridgeStatusSource {
 public:
  [[nodiscard]] std::shared_ptr<roblox_uplink::Uplink> uplink() const;
  // Stores the uplink; answers the one it replaces (a race of two enables), to be released.
  std::shared_ptr<roblox_uplink::Uplink> install(std::shared_ptr<roblox_uplink::Uplink> uplink);
  // Takes the uplink out; answers it, to be released.
  std::shared_ptr<roblox_uplink::Uplink> remove();

  // Notes `current` as the tracked live; none when it already was.
  [[nodiscard]] std::optional<LiveChange> track_live(std::optional<std::string> current);

  void set_hello_live(std::optional<std::string> live_id);
  [[nodiscard]] std::optional<std::string> hello_live() const;

  [[nodiscard]] BridgeStatus bridge_status() const override;

 private:
  mutable std::mutex mutex_;  // guards the three fields below for the copy or swap
  std::optional<std::string> hello_live_;
  std::optional<std::string> tracked_live_;
  std::shared_ptr<roblox_uplink::Uplink> uplink_;
};

// The control side's reports into the shared state: a hello's live is kept, a summary's live is
// queued on the uplink when the bridge is enabled (and forgotten otherwise).
class SharedLivePort final : public control::RobloxLivePort {
 public:
  explicit SharedLivePort(std::shared_ptr<BridgeShared> shared) : shared_(std::move(shared)) {}
  void set_hello_live(std::optional<text::Uuid> live_id) override;
  void push_summary_live(std::optional<text::Uuid> live_id) override;

 private:
  std::shared_ptr<BridgeShared> shared_;
};

}  // namespace qv::app::roblox_bridge
