// voice/voice_port.hpp - what live profiles and the local API hold to reach voice actions.
//
// The voice service implements it: `with_actions` runs the caller's function with the running
// runtime's actions handle, and action listeners hear every action answer (prepared, started,
// ended, failed...) before the UI does. Listener ids come from one process-wide counter starting
// at 1 and are never reused.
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

#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/actions/actions_handle.hpp"

namespace qv::app::voice {

using VoiceListener = std::function<void(const voice_runtime::ActionAnswer&)>;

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
};

}  // namespace qv::app::voice
