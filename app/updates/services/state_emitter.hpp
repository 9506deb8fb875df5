// updates/services/state_emitter.hpp - how the update service tells the UI.
//
// Lives on: any thread.
#pragma once

#include <memory>
#include <string_view>

#include "platform/events.hpp"
#include "qv/json/value.hpp"

namespace qv::app::updates {

inline constexpr std::string_view kStateEvent = "updates://state";
inline constexpr std::string_view kNoticeEvent = "updates://notice";

class StateEmitter {
 public:
  virtual ~StateEmitter() = default;
  virtual void emit(std::string_view event, const json::OrderedValue& payload) = 0;
};

// Emits through the application's UI event sink, keys in their declared order.
class UiStateEmitter final : public StateEmitter {
 public:
  explicit UiStateEmitter(std::shared_ptr<platform::UiEventSink> sink) : sink_(std::move(sink)) {}
  void emit(std::string_view event, const json::OrderedValue& payload) override { sink_->emit_ordered(event, payload); }

 private:
  std::shared_ptr<platform::UiEventSink> sink_;
};

}  // namespace qv::app::updates
