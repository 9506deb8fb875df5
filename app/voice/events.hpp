// voice/events.hpp - the runtime's event sink of the application and the action listeners.
//
// `UiEventSink` turns each runtime event into one UI event named "voice://" plus its kind, whose
// payload is the event's record alone (no "event"/"data" wrapper). Action events go first to
// every registered action listener, in registration order, each call isolated: a listener that
// throws is logged "voice.action_listener_panicked" (fields `listener`, `ticket`) and the others
// and the UI event still follow. The listener list is copied under its lock and called without
// it, so a listener may add or remove listeners; the change applies from the next event. The
// same sink and registry serve every runtime the voice service starts.
//
// Lives on: any thread (runtime threads call `emit` at once; the registry's mutex guards the list).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/events.hpp"
#include "qv/voice_runtime/runtime/events.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::voice {

class ActionListeners {
 public:
  // A new id from the process-wide counter (1, 2, ...; never reused).
  [[nodiscard]] std::uint64_t add(std::shared_ptr<const VoiceListener> listener);
  // Removes every entry with `id`; an unknown id does nothing.
  void remove(std::uint64_t id);
  // Calls every listener registered now, in order.
  void deliver(const voice_runtime::ActionAnswer& answer) const;
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;  // held only to copy or change the list
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const VoiceListener>>> entries_;
};

class UiEventSink final : public voice_runtime::EventSink {
 public:
  UiEventSink(std::shared_ptr<platform::UiEventSink> emitter, std::shared_ptr<ActionListeners> listeners);
  void emit(const voice_runtime::RuntimeEvent& event) override;

 private:
  std::shared_ptr<platform::UiEventSink> emitter_;
  std::shared_ptr<ActionListeners> listeners_;
};

}  // namespace qv::app::voice
