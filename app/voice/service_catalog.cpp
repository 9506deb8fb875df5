// voice/service_catalog.cpp - the service's catalogue refresh and its "voice://catalog" event.
#include <utility>

#include "qv/voice_runtime/runtime/status.hpp"
#include "voice/catalog_state.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

// Refreshes the running runtime's catalogue, then reports its state to the UI even when the
// refresh failed. With no runtime it returns early and emits nothing. The local handle keeps the
// runtime alive if a restart replaces it meanwhile.
std::expected<voice_runtime::RefreshOutcome, voice_core::VoiceError> VoiceService::refresh_catalog() {
  auto running = require_runtime();
  if (!running) return std::unexpected(running.error());
  const RuntimeHandle runtime = std::move(*running);
  auto outcome = voice_runtime::refresh_catalog(*runtime->catalog(), [&runtime] { voice_runtime::emit_status(*runtime); });
  if (options_.ui_events) options_.ui_events->emit(kCatalogEvent, json::to_sorted(catalog_state_value(*runtime)));
  return outcome;
}

}  // namespace qv::app::voice
