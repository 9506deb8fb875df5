// main/later_areas.hpp - the start-up and exit parts of the areas that plug into the agent.
//
// The setup step starts every service in a fixed order; areas that are not part of this build
// yet sit behind these ports, each with an inert stand-in (`InertAreas`) that starts nothing and
// registers nothing, so the order is already the real one. An area's `start` builds its service,
// registers it in the managed state and spawns its tasks; its failure text is logged by the
// step that calls it where that step logs failures.
//
// Lives on: the shell's main thread (start-up and exit); the areas' own tasks run on the runtime.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "account/services/refresh_gate.hpp"
#include "main/startup_scope.hpp"

namespace qv::app::main {

class AreaStart {
 public:
  virtual ~AreaStart() = default;
  [[nodiscard]] virtual std::expected<void, std::string> start(StartupScope& scope) = 0;
};

// The update service: its start, the agent-state listener, the relaunch check, the exit hook.
class UpdatesArea : public AreaStart {
 public:
  [[nodiscard]] virtual bool registered() const = 0;
  virtual void subscribe_policy(StartupScope& scope) = 0;
  // Run to completion by the caller: true when the agent was relaunched minimised.
  [[nodiscard]] virtual bool relaunch_check(StartupScope& scope) = 0;
};

// Live capture: its gates task, the capture service and its tasks, and the exit stop.
class CaptureArea : public AreaStart {
 public:
  [[nodiscard]] virtual std::expected<void, std::string> start_gates(StartupScope& scope) = 0;
  [[nodiscard]] virtual bool registered() const = 0;
  // Stops a running capture; returns once it stopped or `bound` has passed.
  virtual void shutdown(std::chrono::milliseconds bound) = 0;
};

// An area with a stop at exit (voice, live profiles).
class StoppableArea : public AreaStart {
 public:
  virtual void stop() = 0;
};

// The session: the remembered session, its renewal, and the forced refresh of account links.
class SessionArea {
 public:
  virtual ~SessionArea() = default;
  // The renewal a deep link to `route` asks for, limited by `gate` (account_refresh.hpp).
  [[nodiscard]] virtual boost::asio::awaitable<void> account_refresh(std::string route, account::RefreshGate& gate) = 0;
  [[nodiscard]] virtual boost::asio::awaitable<void> restore_cached_session(StartupScope& scope) = 0;
  virtual void spawn_restore_task(StartupScope& scope) = 0;
};

// The effective preferences' UI language (the preferences area answers it).
class PreferencesArea {
 public:
  virtual ~PreferencesArea() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, std::string>> ui_language(
      StartupScope& scope) = 0;
};

struct LaterAreas {
  std::shared_ptr<PreferencesArea> preferences;
  std::shared_ptr<SessionArea> session;
  std::shared_ptr<AreaStart> connectivity_probe;
  std::shared_ptr<UpdatesArea> updates;
  std::shared_ptr<AreaStart> server_state;
  std::shared_ptr<CaptureArea> capture;
  std::shared_ptr<StoppableArea> voice;
  std::shared_ptr<AreaStart> roblox_bridge;
  std::shared_ptr<AreaStart> local_api;
  std::shared_ptr<StoppableArea> live_profiles;
  std::shared_ptr<AreaStart> controls;
  std::shared_ptr<AreaStart> kits;
  std::shared_ptr<AreaStart> overlays;
  std::shared_ptr<AreaStart> ingest;
};

// Every area as its inert stand-in; the preferences answer the stored "ui.language" setting.
[[nodiscard]] LaterAreas inert_areas();

}  // namespace qv::app::main
