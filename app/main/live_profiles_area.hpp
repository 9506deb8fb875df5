// main/live_profiles_area.hpp - the live-profile services in the agent and their start-up tasks.
//
// `start` builds the live-actions switch, the cloud client (over the auth service's renewed
// requests), the active-profile service, the sync and the profiles service, registers them as
// `LiveProfilesState`, and spawns the start-up task (settings loaded, which primes the allow flag
// and hands the speech timeout to the runtime, then one reconcile), the login sync (one sync each
// time a user signs in), and, over the control channel's inputs, the agent-state listener (the
// switch follows the document's "live_actions" flag), the connection sync (one sync each time the
// channel connects) and the profile-message task (one background sync for each
// "live_profiles.changed" of the cloud). It builds the orchestrator with its threads behind the
// `LiveRuntime` (speech without a voice service fails "VOICE_ENGINE_INIT"; input through XTest),
// with a voice service the sound desk and the "live-voice" thread that lays the active profile's
// voice over it, and, over the capture service's bus, the bridge that arms it and feeds it the
// live's events and the live-game task; over the control service, the game-session watcher.
//
// The inputs come from the services of the "server_state" step (`control_inputs`); every member
// left empty is a source that is not there, and the step then behaves as with no agent state (the
// switch's agent flag stays false) and an offline channel (no connection or message sync).
//
// Lives on: the shell's main thread (start-up); the services and tasks on the runtime.
// Errors: `start` answers a text when the auth service is missing or the state was registered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/services/active_service.hpp"
#include "main/later_areas.hpp"
#include "qv/async/runtime.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::live_profiles {
struct LiveProfilesState;
class LiveRuntime;
}

namespace qv::app::main {

struct ControlInputs {
  // The agent state's flags entry "live_actions" now (false when absent); none while there is no
  // agent state.
  std::function<std::optional<bool>()> live_actions_flag;
  // Waits for the next agent state and answers its "live_actions" flag (false when absent); none
  // when the agent-state service has ended.
  std::function<boost::asio::awaitable<std::optional<bool>>()> next_live_actions_flag;
  // Waits until the control channel next connects; false when the channel has ended.
  std::function<boost::asio::awaitable<bool>()> next_connect;
  // Waits for the cloud's next "live_profiles.changed"; false when the message bus has ended.
  std::function<boost::asio::awaitable<bool>()> next_profiles_changed;
  // The game of the current live's latest game session.
  live_profiles::CurrentGameSource current_game;
  // The live registry's current live.
  std::function<std::optional<text::Uuid>()> current_live;
};

class ServiceLiveProfiles final : public StoppableArea {
 public:
  ServiceLiveProfiles() = default;
  ServiceLiveProfiles(const ServiceLiveProfiles&) = delete;
  ServiceLiveProfiles& operator=(const ServiceLiveProfiles&) = delete;
  ~ServiceLiveProfiles() override;

  std::expected<void, std::string> start(StartupScope& scope) override;
  // The emergency stop at exit: every run ends and held keys are released (at most 2 s for the
  // orchestrator's answer); then the live-voice thread ends. The tasks end with the runtime.
  void stop() override;

 private:
  async::Runtime* runtime_ = nullptr;
  std::shared_ptr<live_profiles::LiveRuntime> live_runtime_;
  std::jthread live_voice_;  // "live-voice", with a voice service
};

}  // namespace qv::app::main
