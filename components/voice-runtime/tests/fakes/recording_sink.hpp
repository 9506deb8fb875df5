// tests/fakes/recording_sink.hpp - an event sink that keeps every event, safe from any thread.
#pragma once

#include <mutex>
#include <vector>

#include "qv/voice_runtime/runtime/events.hpp"

namespace qv::voice_runtime::fakes {

// Appends each emitted event to one vector under a mutex and hands out copies, so a test can go on
// reading a result while runtime threads keep emitting. The typed getters filter that same vector
// by the payload's type and keep the order of emission.
class RecordingSink final : public EventSink {
 public:
  void emit(const RuntimeEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }

  [[nodiscard]] std::vector<RuntimeEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  [[nodiscard]] std::vector<QueueEvent> queue_events() const { return of<QueueEvent>(); }
  [[nodiscard]] std::vector<SpeakingEvent> speaking_events() const { return of<SpeakingEvent>(); }

 private:
  template <class T>
  [[nodiscard]] std::vector<T> of() const {
    std::lock_guard lock(mutex_);
    std::vector<T> out;
    for (const auto& event : events_) {
      if (const T* payload = std::get_if<T>(&event.payload)) {
        out.push_back(*payload);
      }
    }
    return out;
  }

  // Mutable because the const getters lock it too.
  mutable std::mutex mutex_;
  std::vector<RuntimeEvent> events_;
};

}  // namespace qv::voice_runtime::fakes
