// updates/services/updater.hpp - building the update service and bringing it into service.
//
// `updates_init`: the live flag given is shared with capture; the public key is the `pubkey` text
// of the updater plugin's settings (a missing or non-text key fails with a text naming
// "plugins.updater.pubkey"); the table "update_settings" and its row are created when missing and
// loaded (a store failure fails the start-up with its text); the download client, the downloader
// the release endpoint's and the policy's clients are built (5 s to connect and no overall limit for
// downloads; 30 s for the whole release or policy request), and the manifest probe with a client of
// its own (30 s for the whole request); the backend joins the release check, live capture and the
// agent's own installation; then the start-up task runs to completion on the calling thread: the
// live-end watcher starts, the running version is recorded, a pending banner comes back, stale
// installers go, the scheduler and the policy poll start. Then the service becomes the API client's
// update-required listener and the release-signal listener of the slot given. Nothing is
// registered on failure.
//
// Lives on: the setup thread, which it blocks (never a runtime worker).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/live_activity.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/control_channel/dispatcher.hpp"
#include "qv/db/database.hpp"
#include "qv/json/value.hpp"
#include "updates/services/capture_port.hpp"
#include "updates/services/self_install.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

struct UpdatesInit {
  async::Runtime& runtime;
  async::Clock& clock;
  db::Database db;
  std::filesystem::path data_dir;  // the updates folder is its "updates"
  std::shared_ptr<platform::UiEventSink> events;
  std::shared_ptr<FlagSource> flags;
  capture::LiveActivity live;
  std::shared_ptr<CapturePort> capture;
  std::shared_ptr<SelfInstall> installation;
  std::optional<platform::http::ApiClient> api;  // gets the update-required listener
  std::string current_version;
  std::string cloud_base_url;
  std::string public_key;              // the plugin settings' text, or the stand-in's key
  bool loopback_cloud = false;         // the cloud is a loopback stand-in: packages may come over http
  std::uint64_t jitter_seed = 0;       // seeds the random delays of checks and signals
  std::shared_ptr<control_channel::ReleaseSinkSlot> release_sinks = nullptr;  // none: no release signals
  bool policy_poll = true;  // false only where a test keeps the clock for other tasks
};

// The updater plugin's `pubkey` text from the plugins object, or the error's text.
[[nodiscard]] std::expected<std::string, std::string> public_key_of(const json::Value& plugins);

[[nodiscard]] std::expected<std::shared_ptr<UpdateService>, std::string> updates_init(UpdatesInit init);

}  // namespace qv::app::updates
