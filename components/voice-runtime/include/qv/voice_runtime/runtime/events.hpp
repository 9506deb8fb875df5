// qv/voice_runtime/runtime/events.hpp - everything the runtime reports, through one sink.
//
// `RuntimeEvent` carries one payload; its kind numbers are stable (0 status, 1 queue, 2 speaking,
// 3 meter, 4 enroll, 5 download, 6 action). The reader produces queue and speaking events; the
// status, download and action kinds belong to the status, the downloads and the actions. The `EventSink` is called on the
// producing thread, holding no lock of the runtime, from several threads at once; what it does
// with an event (and whether that fails) is its own affair.
// Lives on: any thread.
#pragma once

#include "qv/voice_runtime/actions/action_types.hpp"
#include "qv/voice_runtime/reader/reader_types.hpp"
#include "qv/voice_runtime/runtime/status_types.hpp"

#include <cstdint>
#include <memory>
#include <variant>

namespace qv::voice_runtime {

enum class EventKind : std::uint8_t { Status = 0, Queue = 1, Speaking = 2, Meter = 3, Enroll = 4, Download = 5, Action = 6 };

struct RuntimeEvent {
  std::variant<QueueEvent, SpeakingEvent, ActionAnswer, StatusSnapshot, DownloadProgress> payload;

  [[nodiscard]] EventKind kind() const {
    constexpr EventKind kKinds[] = {EventKind::Queue, EventKind::Speaking, EventKind::Action, EventKind::Status,
                                    EventKind::Download};
    return kKinds[payload.index()];
  }
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const RuntimeEvent& event) = 0;
};

// Hands the event to the sink and swallows whatever the sink throws: a failing sink never
// reaches the runtime's threads.
void send_event(EventSink& sink, RuntimeEvent event);

}  // namespace qv::voice_runtime
