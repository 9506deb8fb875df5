// main/updates_area.hpp - the update service: the "updates" step of the agent.
//
// `start` runs `updates_init` over the application state (its database, data folder, UI events,
// the cloud base URL), the live flag of capture (made here when capture has not made it yet, since
// this step runs first) and the signed-in user's flags for "agent_auto_update". The signature key
// is the updater plugin's `pubkey` setting; a stand-in's key replaces it only when the cloud itself
// is a loopback stand-in (the QV_API_BASE_URL rule), so no setting of the environment can swap the
// key of a real installation. Capture is reached through the capture service a later step
// registers. The service becomes the release-signal sink of the server channels (made here when
// this step is the first to need them) and the API client's 426 listener. On success the service is
// registered; on failure `start` answers the text, which the step logs as "update.init_failed",
// and the agent runs without updates (and without a release sink). `subscribe_policy` leaves the
// service's agent-state listener in the server channels, where the "server_state" step subscribes
// it to the `StateService` it creates, so the first agent state already reaches the policy.
// `relaunch_check` reads and clears the mark an install at quit left.
//
// Lives on: the shell's main thread (start-up); the service's tasks on the runtime.
#pragma once

#include <optional>
#include <string>

#include "main/later_areas.hpp"
#include "qv/json/value.hpp"

namespace qv::app::main {

struct UpdatesConfig {
  json::Value plugins = json::Value::object();  // the embedded configuration's plugin settings
  std::optional<std::string> standin_public_key;  // QV_UPDATER_PUBKEY, honoured with a loopback cloud
  bool loopback_cloud = false;
};

inline constexpr std::string_view kUpdaterPubkeyVariable = "QV_UPDATER_PUBKEY";

// The key packages are verified with: the stand-in's with a loopback cloud, else the plugin
// setting's; the error's text when the setting is missing.
[[nodiscard]] std::expected<std::string, std::string> updater_public_key(const UpdatesConfig& config);

class ServiceUpdates final : public UpdatesArea {
 public:
  explicit ServiceUpdates(UpdatesConfig config) : config_(std::move(config)) {}

  std::expected<void, std::string> start(StartupScope& scope) override;
  [[nodiscard]] bool registered() const override { return registered_; }
  void subscribe_policy(StartupScope& scope) override;
  [[nodiscard]] bool relaunch_check(StartupScope& scope) override;

 private:
  UpdatesConfig config_;
  bool registered_ = false;
};

}  // namespace qv::app::main
