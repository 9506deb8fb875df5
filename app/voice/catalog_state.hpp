// voice/catalog_state.hpp - the catalogue state and the refresh outcome as the UI reads them.
//
// `catalog_state_value` is {"catalog_version", "schema", "origin", "etag", "languages",
// "refreshed_at_ms", "last_error"} in that order, the last error in its VoiceError form
// ({"kind", "detail"}, and "cause" for a failed fetch); `refresh_outcome_value` is {"result": "no_source" | "not_modified"} or
// {"result": "updated", "catalog_version": ...}.
//
// Lives on: any thread (reads the runtime's catalogue state under its own lock).
#pragma once

#include <string_view>

#include "qv/json/value.hpp"
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"

namespace qv::voice_runtime {
class VoiceRuntime;
}

namespace qv::app::voice {

inline constexpr std::string_view kCatalogEvent = "voice://catalog";

[[nodiscard]] json::OrderedValue catalog_state_value(const voice_runtime::VoiceRuntime& runtime);
[[nodiscard]] json::OrderedValue refresh_outcome_value(const voice_runtime::RefreshOutcome& outcome);

}  // namespace qv::app::voice
