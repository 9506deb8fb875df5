// control_channel/src/envelope_encode.cpp - from an OutboundMessage to its envelope text.
//
// `data` is built as a sorted JSON value, so its keys (and those of `live`, `counters` and
// `config_versions`) come out in ascending byte order. The text is written strictly: a text
// that is not UTF-8 fails the message instead of going out altered. The summary, sent every few
// seconds for as long as a live runs and holding only ids and numbers, is written directly in
// the same form, without building a value first.
#include <charconv>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qv/control_channel/envelope.hpp"
#include "qv/json/value.hpp"

namespace qv::control_channel {
namespace {

json::Value uuid_or_null(const std::optional<Uuid>& id) {
  if (!id) return nullptr;
  return id->to_string();
}

json::Value config_versions_value(const ConfigVersions& versions) {
  json::Value out = json::Value::object();
  for (const auto& [game_id, version] : versions) out[game_id.to_string()] = version;
  return out;
}

json::Value data_of(const Hello& m) {
  json::Value live = nullptr;
  if (m.live) {
    live = json::Value{{"live_id", m.live->live_id.to_string()},
                       {"room_id", m.live->room_id},
                       {"unique_id", m.live->unique_id},
                       {"observer", m.live->observer},
                       {"started_at", m.live->started_at},
                       {"game_id", uuid_or_null(m.live->game_id)},
                       {"game_session_id", uuid_or_null(m.live->game_session_id)}};
  }
  return json::Value{{"agent_version", m.agent_version},
                     {"live", std::move(live)},
                     {"config_versions", config_versions_value(m.config_versions)}};
}

json::Value data_of(const LiveStarted& m) {
  return json::Value{{"live_id", m.live_id.to_string()},
                     {"room_id", m.room_id},
                     {"unique_id", m.unique_id},
                     {"observer", m.observer},
                     {"started_at", m.started_at}};
}

json::Value data_of(const LiveEnded& m) {
  return json::Value{{"live_id", m.live_id.to_string()}, {"reason", m.reason}, {"ended_at", m.ended_at}};
}

json::Value data_of(const GameSessionStarted& m) {
  return json::Value{{"game_session_id", m.game_session_id.to_string()},
                     {"live_id", m.live_id.to_string()},
                     {"game_id", m.game_id.to_string()},
                     {"platform", m.platform}};
}

json::Value data_of(const GameSessionEnded& m) {
  return json::Value{{"game_session_id", m.game_session_id.to_string()}, {"ended_at", m.ended_at}};
}

json::Value data_of(const Pong& m) { return json::Value{{"ts", m.ts}}; }

// `{"v":1,"type":"<type>","id":"<fresh id>","data":`, the part every envelope shares.
void append_envelope_head(std::string& text, std::string_view type) {
  text += R"({"v":1,"type":")";
  text += type;
  text += R"(","id":")";
  next_message_id().append_to(text);
  text += R"(","data":)";
}

void append_number(std::string& text, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

void append_quoted_uuid(std::string& text, const Uuid& id) {
  text += '"';
  id.append_to(text);
  text += '"';
}

// The counters' keys in byte order.
void append_counters(std::string& text, const LiveCounters& c) {
  const std::pair<std::string_view, std::uint64_t> members[] = {
      {R"({"comments":)", c.comments}, {R"(,"diamonds":)", c.diamonds},     {R"(,"follows":)", c.follows},
      {R"(,"gifts":)", c.gifts},       {R"(,"likes":)", c.likes},           {R"(,"shares":)", c.shares},
      {R"(,"subscribes":)", c.subscribes},
      {R"(,"viewers":)", c.viewers},
  };
  for (const auto& [key, value] : members) {
    text += key;
    append_number(text, value);
  }
  text += '}';
}

std::string envelope_text(std::string_view type, const Summary& m) {
  std::string text;
  text.reserve(320 + m.game_ids.size() * (Uuid::kTextLength + 3));
  append_envelope_head(text, type);
  text += '{';
  if (!m.counters_absent) {
    text += R"("counters":)";
    if (m.counters) {
      append_counters(text, *m.counters);
    } else {
      text += "null";
    }
    text += ',';
  }
  text += R"("game_ids":[)";
  for (std::size_t i = 0; i < m.game_ids.size(); ++i) {
    if (i > 0) text += ',';
    append_quoted_uuid(text, m.game_ids[i]);
  }
  text += R"(],"live_id":)";
  if (m.live_id) {
    append_quoted_uuid(text, *m.live_id);
  } else {
    text += "null";
  }
  text += "}}";
  return text;
}

template <typename Message>
std::string envelope_text(std::string_view type, const Message& m) {
  const json::Value data = data_of(m);
  std::string text;
  text.reserve(96);
  append_envelope_head(text, type);
  text += data.dump(-1, ' ', false, json::Value::error_handler_t::strict);
  text += '}';
  return text;
}

}  // namespace

Uuid next_message_id() {
  // One generator for the whole process, so ids made on different threads never repeat and keep
  // increasing; the lock covers only the generator's few arithmetic steps.
  static std::mutex mutex;
  static text::UuidGenerator generator;
  std::lock_guard lock(mutex);
  return generator.v7();
}

std::expected<std::string, EncodeError> encode_outbound(const OutboundMessage& message) {
  const std::string_view type = kind(message);
  try {
    return std::visit([type](const auto& m) { return envelope_text(type, m); }, message);
  } catch (const std::exception& failure) {
    return std::unexpected(EncodeError{std::string(type), failure.what()});
  }
}

}  // namespace qv::control_channel
