// qv/voice_runtime/actions/event_lane.cpp - answers to the listeners, then to the event sink.
#include "qv/log/log.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"

namespace qv::voice_runtime {
namespace {

// Delivers answers one at a time in queue order, first to the listeners, then to the sink, until
// the queue yields no more.
constexpr log::Target kLog{"voice"};

}  // namespace

void action_event_dispatch(ActionsShared& shared, async::QueueReceiver<ActionAnswer>& answers) {
  while (auto next = answers.blocking_recv()) {
    std::vector<std::pair<std::string, ActionListener>> listeners;
    {
      std::lock_guard lock(shared.listeners_mutex);
      // A copy, so listeners run without the mutex and may add others, heard from the next answer
      // on. One that throws doesn't stop the rest.
      listeners = shared.listeners;
    }
    for (const auto& [id, listener] : listeners) {
      try {
        listener(*next);
      } catch (...) {
        kLog.error("voice.actions.listener_panicked", {{"listener", id}, {"ticket", next->ticket}});
      }
    }
    try {
      shared.sink->emit(RuntimeEvent{*next});
    } catch (...) {
      kLog.error("voice.actions.listener_panicked", {{"listener", "events"}, {"ticket", next->ticket}});
    }
  }
}

}  // namespace qv::voice_runtime
