// voice/events.cpp - the action-listener registry and the UI event sink.
#include "voice/events.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>
#include <variant>

#include "qv/log/log.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {
namespace {

// Passes runtime events on to the UI, giving action answers to in-process listeners before the UI
// hears of them. The sink chooses an event name and a JSON builder by the payload's variant
// alternative, and the emitter is called last, once the payload exists. Listeners sit in one
// mutex-guarded list that the sink shares with whoever registers them.
constexpr log::Target kLog{"voice"};

std::atomic<std::uint64_t>& listener_ids() {
  static std::atomic<std::uint64_t> next{1};
  return next;
}

}  // namespace

std::uint64_t ActionListeners::add(std::shared_ptr<const VoiceListener> listener) {
  // The id is drawn before the lock, so two concurrent adds may be stored in the opposite order of
  // their ids; removal compares ids and doesn't rely on order.
  const std::uint64_t id = listener_ids().fetch_add(1);
  std::lock_guard lock(mutex_);
  entries_.emplace_back(id, std::move(listener));
  return id;
}

void ActionListeners::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const auto& entry) { return entry.first == id; });
}

std::size_t ActionListeners::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ActionListeners::deliver(const voice_runtime::ActionAnswer& answer) const {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const VoiceListener>>> copy;
  {
    std::lock_guard lock(mutex_);
    // The copied shared pointers keep a listener alive if it is removed during delivery; it still
    // gets this answer.
    copy = entries_;
  }
  for (auto& [id, listener] : copy) {
    try {
      // A null pointer or a listener that tests false is skipped silently instead of being logged
      // as panicked.
      if (listener && *listener) (*listener)(answer);
    } catch (...) {
      kLog.error("voice.action_listener_panicked", {{"listener", id}, {"ticket", answer.ticket}});
    }
    // Drops the reference outside the lock, so a listener removed meanwhile can be destroyed here
    // without blocking the registry.
    listener.reset();
  }
}

UiEventSink::UiEventSink(std::shared_ptr<platform::UiEventSink> emitter, std::shared_ptr<ActionListeners> listeners)
    : emitter_(std::move(emitter)), listeners_(std::move(listeners)) {}

void UiEventSink::emit(const voice_runtime::RuntimeEvent& event) {
  std::string_view name;
  json::Value payload;
  try {
    if (const auto* action = std::get_if<voice_runtime::ActionAnswer>(&event.payload)) {
      listeners_->deliver(*action);
      name = "voice://action";
      payload = action_event_json(*action);
    } else if (const auto* queue = std::get_if<voice_runtime::QueueEvent>(&event.payload)) {
      name = "voice://queue";
      payload = queue_snapshot_json(*queue);
    } else if (const auto* speaking = std::get_if<voice_runtime::SpeakingEvent>(&event.payload)) {
      name = "voice://speaking";
      payload = speaking_event_json(*speaking);
    } else if (const auto* status = std::get_if<voice_runtime::StatusSnapshot>(&event.payload)) {
      name = "voice://status";
      payload = status_event_json(*status);
    } else {
      name = "voice://download";
      // Any other alternative makes std::get throw, which the handler below logs instead of
      // emitting.
      payload = download_event_json(std::get<voice_runtime::DownloadProgress>(event.payload));
    }
  } catch (const std::exception& error) {
    kLog.error("voice.event_serialize_failed", {{"event", name}, {"error", error.what()}});
    return;
  }
  emitter_->emit(name, payload);
}

}  // namespace qv::app::voice
