// platform/events.cpp - event-name rule, the shell-backed sink and the emitter's log events.
#include "platform/events.hpp"

#include <algorithm>
#include <utility>

namespace qv::app::platform {
namespace {

constexpr log::Target kLog{"platform.events"};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, is_name_char);
}

ShellEventSink::ShellEventSink(Deliver deliver) : deliver_(std::move(deliver)) {}

void ShellEventSink::emit(std::string_view name, const json::Value& payload) { deliver(name, json::to_text(payload)); }

void ShellEventSink::emit_ordered(std::string_view name, const json::OrderedValue& payload) {
  deliver(name, json::to_text(payload));
}

void ShellEventSink::deliver(std::string_view name, const std::string& payload_json) {
  if (!is_valid_event_name(name)) {
    kLog.warn("events.emit_failed", {{"event", name}, {"error", "nombre de evento no válido"}});
    return;
  }
  if (std::expected<void, std::string> delivered = deliver_(name, payload_json); !delivered) {
    kLog.warn("events.emit_failed", {{"event", name}, {"error", delivered.error()}});
  }
}

namespace detail {
void log_serialize_failed(std::string_view name, std::string_view error) {
  kLog.error("events.serialize_failed", {{"event", name}, {"error", error}});
}
}  // namespace detail

}  // namespace qv::app::platform
