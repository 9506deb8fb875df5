// voice/catalog_state.cpp - the JSON of the catalogue state and of a refresh's outcome.
#include "voice/catalog_state.hpp"

#include <variant>

#include "qv/voice_runtime/runtime/status.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {

// The error formatter is passed in as a callback, so the runtime library lays out the state while
// this layer decides how the last error is written, in the same form as its other voice errors.
json::OrderedValue catalog_state_value(const voice_runtime::VoiceRuntime& runtime) {
  return voice_runtime::catalog_state_json(voice_runtime::catalog_state(*runtime.catalog()),
                                           [](const voice_core::VoiceError& error) {
                                             return json::to_ordered(voice_error_json(error));
                                           });
}

json::OrderedValue refresh_outcome_value(const voice_runtime::RefreshOutcome& outcome) {
  json::OrderedValue out = json::OrderedValue::object();
  // The version is read through the pointer and exists only for this alternative, which is why the
  // other two results carry no "catalog_version".
  if (const auto* updated = std::get_if<voice_runtime::Updated>(&outcome)) {
    out["result"] = "updated";
    out["catalog_version"] = updated->version;
  } else if (std::holds_alternative<voice_runtime::SourceNotModified>(outcome)) {
    out["result"] = "not_modified";
  } else {
    // This branch takes whatever the two tests above did not match, so a new alternative of the
    // outcome would be reported as "no_source" until it gets its own branch.
    out["result"] = "no_source";
  }
  return out;
}

}  // namespace qv::app::voice
