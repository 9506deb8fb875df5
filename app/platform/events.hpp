// platform/events.hpp - the UI event emitter: the one route from back-end code to the UI.
//
// `emit_event` turns a payload into a free JSON value (object keys in alphabetical order) and hands
// it with the event name to the application's `UiEventSink`; `emit_record` hands a typed record on
// with its keys in their declared order ("session:changed" opens with "state"). Neither fails
// towards its caller: a payload that cannot be converted is logged as "events.serialize_failed", a
// delivery the shell refuses as "events.emit_failed", and the caller goes on.
//
// Lives on: any thread; the emitter holds no lock, and events emitted one after the other from one
// task reach the sink in that order.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/json/writer.hpp"
#include "qv/log/log.hpp"

namespace qv::app::platform {

// Where events leave the back end. Implementations deal with their own failures and never throw.
class UiEventSink {
 public:
  virtual ~UiEventSink() = default;
  virtual void emit(std::string_view name, const json::Value& payload) = 0;
  // A record whose keys keep their declared order. Sinks that only look at values may keep this
  // default, which hands the same value to `emit` with its keys sorted.
  virtual void emit_ordered(std::string_view name, const json::OrderedValue& payload) {
    emit(name, json::to_sorted(payload));
  }
};

// Event names hold only ASCII letters, digits and "-", "/", ":", "_" ("settings:changed",
// "capture://events"); the shell rejects every other name.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// The agent's sink over the desktop shell: `deliver` broadcasts the payload's JSON text to every
// window and listener and answers the shell's error text when it refuses. Names are checked here
// first, so the headless shell and the window refuse the same names.
class ShellEventSink final : public UiEventSink {
 public:
  using Deliver = std::function<std::expected<void, std::string>(std::string_view name, std::string_view payload_json)>;

  explicit ShellEventSink(Deliver deliver);
  void emit(std::string_view name, const json::Value& payload) override;
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override;

 private:
  void deliver(std::string_view name, const std::string& payload_json);

  Deliver deliver_;
};

namespace detail {
void log_serialize_failed(std::string_view name, std::string_view error);
}

template <class Payload>
void emit_event(UiEventSink& sink, std::string_view name, const Payload& payload) {
  std::expected<json::Value, std::string> value = json::to_value(payload);
  if (!value) {
    detail::log_serialize_failed(name, value.error());
    return;
  }
  sink.emit(name, *value);
}

template <class Record>
void emit_record(UiEventSink& sink, std::string_view name, const Record& record) {
  sink.emit_ordered(name, json::write(record));
}

}  // namespace qv::app::platform
