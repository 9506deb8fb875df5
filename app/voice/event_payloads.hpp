// voice/event_payloads.hpp - the JSON payloads of the "voice://" UI events.
//
// Every payload is a generic JSON value, so its objects reach the UI with their keys in byte
// order; 32-bit floats print in their shortest form and a float that is not finite is null; an
// absent optional value is null, never a missing key.
//
// Lives on: any thread (pure functions).
#pragma once

#include "qv/json/value.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/reader/reader_types.hpp"
#include "qv/voice_runtime/runtime/status_types.hpp"

namespace qv::app::voice {

// A value's JSON form with every object's keys sorted, as the events carry it.
template <class T>
[[nodiscard]] json::Value sorted(const T& value) {
  return json::to_sorted(json::write(value));
}

// {"kind": snake_case kind, "detail": ...}; no detail for the kinds without a text, the
// rejected items under "reasons" for ConsentRejected; with a cause also "cause": {"code",
// "i18n_key"}, what the UI shows in place of the detail.
[[nodiscard]] json::Value voice_error_json(const voice_core::VoiceError& error);
// {"type": "comment"} ... {"type": "gift", "name", "count", "value"}.
[[nodiscard]] json::Value chat_kind_json(const voice_chat::ChatKind& kind);
[[nodiscard]] json::Value action_event_json(const voice_runtime::ActionAnswer& answer);
[[nodiscard]] json::Value queue_snapshot_json(const voice_runtime::QueueEvent& queue);
[[nodiscard]] json::Value speaking_event_json(const voice_runtime::SpeakingEvent& speaking);
// The status report in its declared key order, the catalogue's last error in the form above:
// what `voice_status` answers.
[[nodiscard]] json::OrderedValue status_report_json(const voice_runtime::StatusSnapshot& snapshot);
// The payloads of "voice://status" and "voice://download" (keys sorted like every payload).
[[nodiscard]] json::Value status_event_json(const voice_runtime::StatusSnapshot& snapshot);
[[nodiscard]] json::Value download_event_json(const voice_runtime::DownloadProgress& progress);
// A float as the UI reads it: shortest form, null when not finite.
[[nodiscard]] json::Value real_json(float value);

}  // namespace qv::app::voice
