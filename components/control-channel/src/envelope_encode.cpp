// control_channel/src/envelope_encode.cpp - from an OutboundMessage to its envelope text.
//
// `data` is built as a sorted JSON value, so its keys (and those of `live`, `counters` and
// `config_versions`) come out in ascending byte order. The text is written strictly: a text
// that is not UTF-8 fails the message instead of going out altered.
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>

#include "qv/control_channel/envelope.hpp"
#include "qv/json/value.hpp"

namespace qv::control_channel {
namespace {

json::Value uuid_or_null(const std::optional<Uuid>& id) {
  if (!id) return nullptr;
  return id->to_string();
}

json::Value counters_value(const LiveCounters& c) {
  return json::Value{{"diamonds", c.diamonds}, {"gifts", c.gifts},     {"likes", c.likes},
                     {"comments", c.comments}, {"viewers", c.viewers}, {"follows", c.follows},
                     {"shares", c.shares},     {"subscribes", c.subscribes}};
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

json::Value data_of(const Summary& m) {
  json::Value game_ids = json::Value::array();
  for (const Uuid& id : m.game_ids) game_ids.push_back(id.to_string());
  json::Value out = json::Value{{"live_id", uuid_or_null(m.live_id)}, {"game_ids", std::move(game_ids)}};
  if (!m.counters_absent) out["counters"] = m.counters ? counters_value(*m.counters) : json::Value(nullptr);
  return out;
}

json::Value data_of(const Pong& m) { return json::Value{{"ts", m.ts}}; }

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
    const json::Value data = std::visit([](const auto& m) { return data_of(m); }, message);
    std::string text;
    text.reserve(96);
    text += R"({"v":1,"type":")";
    text += type;
    text += R"(","id":")";
    text += next_message_id().to_string();
    text += R"(","data":)";
    text += data.dump(-1, ' ', false, json::Value::error_handler_t::strict);
    text += '}';
    return text;
  } catch (const std::exception& failure) {
    return std::unexpected(EncodeError{std::string(type), failure.what()});
  }
}

}  // namespace qv::control_channel
