// control_channel/src/payload_shapes.hpp - how the envelope and the server payloads read from JSON.
//
// Each record lists its fields in declaration order, which is also the order of its array form.
// UUIDs are read from any standard text form; `config_versions` maps game ids to versions, a
// repeated game id keeping its last version.
//
// Lives on: any thread (immutable shapes).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>

#include "qv/control_channel/messages.hpp"
#include "qv/json/json.hpp"

namespace qv::control_channel {

// Describes how received JSON becomes the envelope head and the typed server payloads. Each
// `json_shape` overload is picked by a `std::type_identity` tag, so a shape is chosen by type
// alone, without an object of it. The envelope is read on its own, with only the kind of its
// payload, and each payload type has a record of its own. Fields whose JSON form differs from
// their C++ type name a reader, such as this one for game ids; the other fields rely on the JSON
// library's reading of the member type.
struct UuidReader {
  [[nodiscard]] std::expected<Uuid, json::ReadError> operator()(json::NodeView view) const;
};

// Shared by the hello and the summary acknowledgement, so both read their version maps by the same
// rules.
struct ConfigVersionsReader {
  [[nodiscard]] std::expected<ConfigVersions, json::ReadError> operator()(json::NodeView view) const;
};

// The envelope without its payload: the kind of `data` tells whether it is an object.
struct EnvelopeHead {
  std::uint64_t v = 0;
  std::string type;
  std::string id;
  // Keeps just the kind of the payload, not its content; it is Null until a reader sets it.
  json::Kind data_kind = json::Kind::Null;
};

// Never fails and never looks inside the value, so a head can be read even when the payload would
// not fit its type.
struct KindReader {
  [[nodiscard]] std::expected<json::Kind, json::ReadError> operator()(json::NodeView view) const {
    return view.kind();
  }
};

// The key `data` fills the member `data_kind`. In array form the head is read by position:
// version, type, id, payload, as in [1, "ping", "a", {}].
constexpr auto json_shape(std::type_identity<EnvelopeHead>) {
  return json::record<EnvelopeHead>("ControlEnvelope", json::field("v", &EnvelopeHead::v),
                                    json::field("type", &EnvelopeHead::type), json::field("id", &EnvelopeHead::id),
                                    json::field("data", &EnvelopeHead::data_kind, KindReader{}));
}

// Only `game_id` goes through `UuidReader`; the session and user ids are read as their member
// types stand.
constexpr auto json_shape(std::type_identity<RobloxSession>) {
  return json::record<RobloxSession>("RobloxSession", json::field("session_id", &RobloxSession::session_id),
                                     json::field("game_id", &RobloxSession::game_id, UuidReader{}),
                                     json::field("roblox_user_id", &RobloxSession::roblox_user_id),
                                     json::field("selected_by", &RobloxSession::selected_by));
}

// `server_time` comes first here but third in `SummaryAck`. The array form goes by position, so
// the two field lists can't be swapped or merged, although they name the same four keys.
constexpr auto json_shape(std::type_identity<ServerHello>) {
  return json::record<ServerHello>("ServerHello", json::field("server_time", &ServerHello::server_time),
                                   json::field("config_versions", &ServerHello::config_versions,
                                               ConfigVersionsReader{}),
                                   json::field("roblox_sessions", &ServerHello::roblox_sessions),
                                   json::field("latest_version", &ServerHello::latest_version));
}

// Same keys as `ServerHello` in another order: the array form starts with the versions and the
// sessions, and the time follows them.
constexpr auto json_shape(std::type_identity<SummaryAck>) {
  return json::record<SummaryAck>("SummaryAck",
                                  json::field("config_versions", &SummaryAck::config_versions, ConfigVersionsReader{}),
                                  json::field("roblox_sessions", &SummaryAck::roblox_sessions),
                                  json::field("server_time", &SummaryAck::server_time),
                                  json::field("latest_version", &SummaryAck::latest_version));
}

constexpr auto json_shape(std::type_identity<Ping>) {
  return json::record<Ping>("Ping", json::field("ts", &Ping::ts));
}

// The version key is `config_version` here and `settings_version` in the next record; otherwise
// the two have the same form, a game id followed by a version.
constexpr auto json_shape(std::type_identity<ConfigChanged>) {
  return json::record<ConfigChanged>("ConfigChanged", json::field("game_id", &ConfigChanged::game_id, UuidReader{}),
                                     json::field("config_version", &ConfigChanged::config_version));
}

constexpr auto json_shape(std::type_identity<SettingsChanged>) {
  return json::record<SettingsChanged>("SettingsChanged",
                                       json::field("game_id", &SettingsChanged::game_id, UuidReader{}),
                                       json::field("settings_version", &SettingsChanged::settings_version));
}

// Carries only the ids and a reason, not the user or selection fields that `RobloxSession` has.
constexpr auto json_shape(std::type_identity<RobloxSessionEnded>) {
  return json::record<RobloxSessionEnded>("RobloxSessionEnded",
                                          json::field("session_id", &RobloxSessionEnded::session_id),
                                          json::field("game_id", &RobloxSessionEnded::game_id, UuidReader{}),
                                          json::field("reason", &RobloxSessionEnded::reason));
}

constexpr auto json_shape(std::type_identity<UpdateAvailable>) {
  return json::record<UpdateAvailable>("UpdateAvailable", json::field("version", &UpdateAvailable::version),
                                       json::field("pub_date", &UpdateAvailable::pub_date));
}

// The order matters for the array form: the game id is element 0 and the event is element 1.
constexpr auto json_shape(std::type_identity<TestEvent>) {
  return json::record<TestEvent>("TestEvent", json::field("game_id", &TestEvent::game_id, UuidReader{}),
                                 json::field("event", &TestEvent::event));
}

constexpr auto json_shape(std::type_identity<SessionEnded>) {
  return json::record<SessionEnded>("SessionEnded", json::field("reason", &SessionEnded::reason));
}

}  // namespace qv::control_channel
