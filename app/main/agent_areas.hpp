// main/agent_areas.hpp - the areas of the real agent: the ones in this build, stand-ins for the rest.
//
// The preferences are the preferences service's, built for the UI language; the session is the
// auth service's, with the application's session hooks (the preferences sync and reset go to the
// preferences service, the control channel and the capture stop are inert until those areas
// land); the connectivity probe runs the monitor's task over the cloud's health check.
//
// Lives on: the process entry, once per run.
#pragma once

#include "main/later_areas.hpp"

namespace qv::app::main {

[[nodiscard]] LaterAreas agent_areas();

}  // namespace qv::app::main
