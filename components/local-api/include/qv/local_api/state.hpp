// qv/local_api/state.hpp - `LocalApiState`, the one shared state of the local API.
//
// Built once by the application's start-up and shared by every handler and task: the ports, the
// listening port and listen error, the slot of the running server, the connected games and their
// sessions, the `hub` of server messages to every WebSocket session (64 messages; a lagging
// receiver skips), the `ui_feed` of dispatch results for the UI (1024 items), and the set-once
// slots the application fills with its services.
//
// Lives on: any thread (each member carries its own lock or is atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/mutex.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/asset_files.hpp"
#include "qv/local_api/connected_games.hpp"
#include "qv/local_api/overlay_ops.hpp"
#include "qv/local_api/overlay_source.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/local_api/server.hpp"
#include "qv/local_api/session_registry.hpp"
#include "qv/local_api/set_once.hpp"
#include "qv/local_api/settings_source.hpp"

namespace qv::local_api {

// Services that later parts of the agent install; their interfaces live with their users.
class LiveStarter;
class KitFilesSource;
struct DispatchSummary;

namespace hub {
struct Shutdown {
  friend bool operator==(const Shutdown&, const Shutdown&) = default;
};
struct KeyRevoked {
  std::string key_sha256;  // the refused key's hash
  json::Value error;  // the error object
  friend bool operator==(const KeyRevoked&, const KeyRevoked&) = default;
};
struct ConfigChanged {
  text::Uuid game_id;
  std::int64_t config_version = 0;
  friend bool operator==(const ConfigChanged&, const ConfigChanged&) = default;
};
struct GameMessage {
  text::Uuid game_id;
  std::string text;  // a ready-made WebSocket text frame
  friend bool operator==(const GameMessage&, const GameMessage&) = default;
};
}  // namespace hub

using HubMessage = std::variant<hub::Shutdown, hub::KeyRevoked, hub::ConfigChanged, hub::GameMessage>;

inline constexpr std::size_t kHubCapacity = 64;
// Dispatch results for the UI's feed: published by the capture link, read by the UI emitter.
inline constexpr std::size_t kUiFeedCapacity = 1024;
using UiFeedItem = std::shared_ptr<const DispatchSummary>;

struct LocalApiPorts {
  std::shared_ptr<LivePort> live;
  std::shared_ptr<ConfigPort> configs;
  std::shared_ptr<KeyResolver> resolver;
  std::shared_ptr<KeyResolutionStore> keys;
  std::shared_ptr<EngineStateStore> engine_state;
  std::shared_ptr<SessionStore> sessions;
  std::shared_ptr<async::Clock> clock;
};

// The slot of the running server. `listening` is true while a server is in it, and also while a
// start or a port change holds the slot.
class ServerSlot {
 public:
  async::Mutex change;  // serialises the start and every port change
  [[nodiscard]] bool listening() const;
  void put(std::optional<ServerHandle> handle);
  [[nodiscard]] std::optional<ServerHandle> get() const;
  // Marks a change in progress for as long as the returned guard lives.
  struct Changing {
    explicit Changing(const ServerSlot& slot) : slot_(slot) { ++slot_.changing_; }
    ~Changing() { --slot_.changing_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

   private:
    const ServerSlot& slot_;
  };

 private:
  mutable std::mutex mutex_;  // guards the handle's swap and copy
  std::optional<ServerHandle> handle_;
  mutable std::atomic<int> changing_{0};
};

struct LocalApiOptions {
  std::string agent_version;
  std::string language;  // the harness page's second choice, until `set_language` replaces it
  std::uint16_t port = 0;
  // The overlay CDN's origin ("https://<overlay_cdn_host>", or a loopback stand-in's), which may
  // read overlays beside this server's own; empty for none.
  std::string overlay_cdn_origin;
  // The overlay web client's files; none serves every overlay file as not found.
  std::shared_ptr<const AssetFiles> overlay_files;
  // The harness's files: "index.html" (the page template), "harness.js", "harness.css", "logo.svg".
  std::shared_ptr<const AssetFiles> harness_files;
  // The origins the harness page may load images from: the cloud API's ("https://<host>"), and
  // the live service's image CDN as one wildcard origin ("https://*.<domain>").
  std::string cloud_api_origin;
  std::string live_image_cdn_origin;
};

class LocalApiState {
 public:
  // `spawn` runs the session timers and configuration ensures; empty runs none.
  LocalApiState(LocalApiOptions options, LocalApiPorts ports, Spawn spawn);

  const std::string agent_version;
  const std::string overlay_cdn_origin;
  const std::shared_ptr<const AssetFiles> overlay_files;
  const std::shared_ptr<const AssetFiles> harness_files;
  const std::string cloud_api_origin;
  const std::string live_image_cdn_origin;
  const LocalApiPorts ports;

  std::atomic<std::uint16_t> port;
  ServerSlot server;
  const std::shared_ptr<SessionRegistry> sessions;
  const std::shared_ptr<ConnectedGames> connected_games;
  async::BroadcastSender<HubMessage> hub;
  async::BroadcastSender<UiFeedItem> ui_feed;
  // The running sources of every overlay, with the overlay watch channel.
  const std::shared_ptr<OverlayOps> overlay_ops;

  SetOnce<OverlaySource> overlay_source;
  SetOnce<SettingsSource> settings_source;
  SetOnce<LiveStarter> live_starter;
  SetOnce<KitFilesSource> kit_files;
  // The settings versions `publish_settings_updated` announced.
  AnnouncedSettings announced_settings;

  [[nodiscard]] std::optional<std::string> listen_error() const;
  // The harness page's second choice: the UI language, which the application sets again after
  // each change so that a page opened later follows it.
  [[nodiscard]] std::string language() const;
  void set_language(std::string code);

 private:
  mutable std::mutex language_mutex_;  // guards the text's swap and copy
  std::string language_;
  friend void set_listen_error(LocalApiState& state, std::optional<std::string> error);
  mutable std::mutex listen_error_mutex_;  // guards the text's swap and copy
  std::optional<std::string> listen_error_;
};

void set_listen_error(LocalApiState& state, std::optional<std::string> error);

// Reads the current live and moves the sessions to it (see SessionRegistry).
void sync_sessions_with_live(LocalApiState& state);
// The active connected games and the live's game ids, each counted once.
[[nodiscard]] std::size_t active_game_count(const LocalApiState& state);

[[nodiscard]] ConnectedGames::Guard admit_game(LocalApiState& state, const Resolution& resolution, ConnectionKind kind);

}  // namespace qv::local_api
