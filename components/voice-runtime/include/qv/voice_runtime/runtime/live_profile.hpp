// qv/voice_runtime/runtime/live_profile.hpp - a live profile's voice part laid over the reader.
//
// Laying a voice part looks its preset up (blank ids are none) and measures its loudness, lays
// the override (checked against the stored reader settings first), replaces the queued prerender
// jobs with the profile's, sorted by language (none first, then es, en, pt, fr, de, it, nl; at
// most 64, the rest logged "voice.actions.prerender_dropped"), and opens the actions output ahead
// of use. The first override of a run saves the reader volume; clearing, or an override without a
// preset, restores it. Clearing drops the queued prerender jobs and opens nothing.
// Lives on: the caller's thread (blocks on file access and the loudness measurement).
// Errors: qv::voice_core::VoiceError (the preset lookup, the overrides check, Io "capa del lector
// envenenada"); on any error nothing changes.
#pragma once

#include "qv/json/value.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/reader_overrides.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qv::voice_runtime {

class VoiceRuntime;
struct ActionsShared;

inline constexpr std::size_t kMaxPrerenderJobs = 64;

struct LiveProfileVoice {
  std::optional<std::string> preset_id;
  json::Value reader_overrides;  // null = none
  std::vector<ActionText> prerender;
};

// The override laid, none when cleared.
[[nodiscard]] std::expected<std::optional<LiveVoiceOverride>, voice_core::VoiceError> apply_live_profile_voice(
    VoiceRuntime& runtime, const std::optional<LiveProfileVoice>& voice);
[[nodiscard]] std::expected<void, voice_core::VoiceError> set_live_override(VoiceRuntime& runtime,
                                                                           std::optional<LiveVoiceOverride> override_);
// Drops every job waiting in the actions synth lane's background queue.
void clear_background_jobs(ActionsShared& actions);

}  // namespace qv::voice_runtime
