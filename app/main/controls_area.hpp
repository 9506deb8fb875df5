// main/controls_area.hpp - the "controls" step: the rules editor and the game controls.
//
// `start` builds the rules editor's service and the game controls' service over the auth
// service's session and registers both in the managed state; then, in this order: when the local
// API's state is registered, the controls become its settings source and the settings push starts
// (every stored document reaches the game's connections as "config_updated" when its version
// changed); the load of the cached controls documents; the server-message link (a
// "settings.changed" refreshes the game; on the control channel's message bus); the owner-change
// link (on the control service's notice). Each subscription is made before its task starts.
//
// Lives on: the shell's main thread (start-up); the services and tasks on the runtime.
// Errors: `start` answers a text when the auth service is missing or a service was registered.
#pragma once

#include "main/later_areas.hpp"

namespace qv::app::main {

class ServiceControls final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope& scope) override;
};

}  // namespace qv::app::main
