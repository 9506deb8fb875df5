// qv/voice_runtime/reader_overrides.hpp - a live profile's reader overrides laid over a `Wire`.
//
// The overrides are a JSON object applied to the written form of the settings as a JSON Merge
// Patch: a null member resets the setting to its default, objects merge member by member, lists
// and other values replace the whole member. The legacy audience switches become an `audience`
// list first unless the object already names one.
// Lives on: any thread (pure functions).
// Errors: qv::voice_core::VoiceError (InvalidInput, Io).
#pragma once

#include "qv/json/value.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/presets.hpp"

#include <expected>
#include <optional>

namespace qv::voice_runtime {

// What an applied live profile changes: the preset it names (looked up when it was laid) and its
// overrides exactly as given.
struct LiveVoiceOverride {
  std::optional<VoicePreset> preset;
  json::Value reader_overrides;  // null = none
  friend bool operator==(const LiveVoiceOverride&, const LiveVoiceOverride&) = default;
};

// The settings with `overrides` laid over them; null gives the settings unchanged. InvalidInput
// "reader_overrides debe ser un objeto", "reader_overrides: {key} debe ser booleano" or
// "reader_overrides: {reader error}".
[[nodiscard]] std::expected<voice_chat::Wire, voice_core::VoiceError> apply_reader_overrides(
    const voice_chat::Wire& settings, const json::Value& overrides);

}  // namespace qv::voice_runtime
