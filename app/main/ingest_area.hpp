// main/ingest_area.hpp - recording and uploading every live: the ingest step of the agent.
//
// `start` needs the capture service (its bus) and the auth service (the session): without either
// it answers a text and nothing of ingest starts. Otherwise it builds the two wake signals,
// `next_seal_at` (0) and `paused_for_session` (false) with the ports (the agent's clock,
// `jitter_unit`, the session over the auth service's token manager and its session watch, the
// uploads through the cloud API client), spawns the queue-status notifier ("sync:changed" and
// "sync_batch_rejected" through the application state), then the ingest service task, and
// registers the `IngestHandle` for the sync commands.
//
// Lives on: the shell's main thread (start-up); the tasks on the runtime.
// Errors: `start` answers a text when a service it needs is missing or the handle was registered.
#pragma once

#include "main/later_areas.hpp"

namespace qv::app::main {

class ServiceIngest final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope& scope) override;
};

}  // namespace qv::app::main
