// main/agent_areas.hpp - the areas of the real agent: the ones in this build, stand-ins for the rest.
//
// The preferences are the preferences service's, built for the UI language; the session is the
// auth service's, with the application state's hooks (its preferences port goes to the
// preferences service, the capture stop to the capture service, the control channel is absent
// until its area lands); the connectivity probe runs the monitor's task over the cloud's health
// check; live capture is the capture service's over `site`, every account accepted as the user's
// own until the ownership verifier is installed; ingest records and uploads every live over the
// capture bus (ingest_area.hpp); the overlays refresh their package from `overlay_cdn_base`,
// whose origin the local API's overlay routes allow; the
// voice runtimes fetch speech models from `voice_models_base` when it is set (voice_area.hpp); kits
// come from `kit_source` (kits_area.hpp); the update service verifies packages with `updates`' key
// (updates_area.hpp).
//
// Lives on: the process entry, once per run.
#pragma once

#include <optional>
#include <string>

#include "main/capture_area.hpp"
#include "main/kits_area.hpp"
#include "main/later_areas.hpp"
#include "main/updates_area.hpp"

namespace qv::app::main {

[[nodiscard]] LaterAreas agent_areas(CaptureSite site = {}, std::string overlay_cdn_base = {},
                                     std::optional<std::string> voice_models_base = {}, KitSource kit_source = {},
                                     UpdatesConfig updates = {});

}  // namespace qv::app::main
