// qv/voice_runtime/actions/actions_handle.hpp - the callers' side of the actions pipeline.
//
// Every request names a caller-chosen ticket; the answers (Prepared, Started, Ended, Failed,
// EngineReady, EngineFailed) arrive later through the listeners and the event sink. A new request
// under a ticket replaces the old one, whose later answers are dropped. No operation waits for
// synthesis or playback. A handle kept after its runtime stopped reaches nobody.
//
//   handle.prepare(7, ActionText::of("¡Gracias!"));
//   handle.play(7, QueuePolicy::Duck);
//
// Lives on: any thread (copies share one pipeline).
#pragma once

#include "qv/voice_runtime/actions/actions_shared.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv::voice_runtime {

class ActionsHandle {
 public:
  explicit ActionsHandle(std::shared_ptr<ActionsShared> shared) : shared_(std::move(shared)) {}

  void prepare(std::uint64_t ticket, ActionText text) const;
  void play(std::uint64_t ticket, QueuePolicy policy) const;
  void play_stream(std::uint64_t ticket, ActionText text, QueuePolicy policy) const;
  void play_sound(std::uint64_t ticket, std::string path, std::optional<QueuePolicy> policy, float volume) const;
  void cancel(std::uint64_t ticket) const;
  void warm(std::optional<voice_core::Lang> lang) const;
  // Asks the output lane to open its output now.
  void warm_output() const;
  // The actions output stops what it plays: every ticket handed to the output (playing, or queued
  // behind the one playing) is cancelled and gives its slot back; none of them answers again.
  // Prepared and pending tickets stay.
  void stop_action_output() const;
  // Listeners hear every answer before the event sink does, in the order they were added.
  void add_listener(std::string id, ActionListener listener) const;

  [[nodiscard]] const std::shared_ptr<ActionsShared>& shared() const { return shared_; }

 private:
  std::shared_ptr<ActionsShared> shared_;
};

}  // namespace qv::voice_runtime
