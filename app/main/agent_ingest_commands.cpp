// main/agent_ingest_commands.cpp - the sync commands, over the ingest handle in the managed state.
//
// The handle is registered by the ingest step; a command that runs before it (or in a run where
// ingest did not start) answers "COMMON_INTERNAL".
#include "ingest/commands/sync.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {

void Agent::register_ingest_commands() {
  using ingest::IngestHandle;
  using ingest::SyncStatus;
  using shell::async_command;

  table_.add_async("sync_status", async_command([this] {
                     return with_service<SyncStatus>(managed_.get<IngestHandle>(),
                                                     [](IngestHandle& handle) { return ingest::sync_status(handle); });
                   }));
  table_.add_async("sync_retry_now", async_command([this] {
                     return with_service<SyncStatus>(managed_.get<IngestHandle>(),
                                                     [](IngestHandle& handle) { return ingest::sync_retry_now(handle); });
                   }));
}

}  // namespace qv::app::main
