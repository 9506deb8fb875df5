// voice/voice_port.hpp - what live profiles and the local API hold to reach voice actions.
//
// The voice service implements it: `with_actions` runs the caller's function with the running
// runtime's actions handle, and action listeners hear every action answer (prepared, started,
// ended, failed...) before the UI does. Listener ids come from one process-wide counter starting
// at 1 and are never reused. `apply_live_profile_voice` lays a live profile's voice part over the
// running runtime and remembers it for every later start.
//
//   auto id = port.add_voice_listener(std::make_shared<const VoiceListener>(relay));
//   if (auto done = port.with_actions([&](const ActionsHandle& h) { h.play(ticket, policy); }); !done)
//     report(done.error());
//
// Lives on: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/actions/actions_handle.hpp"
#include "qv/voice_runtime/reader_overrides.hpp"
#include "qv/voice_runtime/runtime/live_profile.hpp"

namespace qv::app::voice {

using VoiceListener = std::function<void(const voice_runtime::ActionAnswer&)>;
// A live profile's voice part: a reader preset, reader overrides and texts to prepare ahead.
using LiveProfileVoice = voice_runtime::LiveProfileVoice;
// What laying one gave: the preset as the runtime now uses it and the overrides it now holds.
using LiveVoiceApplied = voice_runtime::LiveVoiceOverride;

class VoicePort {
 public:
  virtual ~VoicePort() = default;

  // Calls `fn` once on the caller's thread with the running runtime's handle; without a running
  // runtime returns the voice service's error ("todavía no se inicializó" before the first start)
  // and does not call it.
  [[nodiscard]] virtual std::expected<void, voice_core::VoiceError> with_actions(
      const std::function<void(const voice_runtime::ActionsHandle&)>& fn) = 0;
  [[nodiscard]] virtual std::uint64_t add_voice_listener(std::shared_ptr<const VoiceListener> listener) = 0;
  // Removes every entry with `id`; an unknown id does nothing.
  virtual void remove_voice_listener(std::uint64_t id) = 0;

  // Lays `profile` over the running runtime (none clears it) and remembers it for later starts.
  // When a runtime runs and laying fails: the error, and nothing changed. Without a runtime: only
  // remembered, and the answer is none, as it is when cleared. Blocks on file access and the
  // preset's loudness measurement.
  [[nodiscard]] virtual std::expected<std::optional<LiveVoiceApplied>, voice_core::VoiceError>
  apply_live_profile_voice(std::optional<LiveProfileVoice> profile) = 0;
  // Whether a runtime runs now.
  [[nodiscard]] virtual bool runtime_running() const = 0;
};

}  // namespace qv::app::voice
