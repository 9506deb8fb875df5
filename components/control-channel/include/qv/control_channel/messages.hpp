// qv/control_channel/messages.hpp - the messages of the control channel, both directions.
//
// A `ServerMessage` is what the cloud sends (one alternative per envelope type, `UnknownMessage`
// for a type this agent does not know); an `OutboundMessage` is what the agent sends. Both are
// plain values that copy. Game ids and other UUIDs are 16-byte values.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"
#include "qv/tiktok_decoder/live_counters.hpp"

namespace qv::control_channel {

using text::Uuid;

// Configuration version per game, ordered by game id.
using ConfigVersions = std::map<Uuid, std::uint32_t>;

struct RobloxSession {
  std::string session_id;
  Uuid game_id;
  std::string roblox_user_id;
  std::string selected_by;
  friend bool operator==(const RobloxSession&, const RobloxSession&) = default;
};

struct ServerHello {
  std::string server_time;
  ConfigVersions config_versions;
  std::vector<RobloxSession> roblox_sessions;
  std::optional<std::string> latest_version;
};

struct SummaryAck {
  ConfigVersions config_versions;
  std::vector<RobloxSession> roblox_sessions;
  std::string server_time;
  std::optional<std::string> latest_version;
};

struct Ping {
  std::int64_t ts = 0;
};

struct ConfigChanged {
  Uuid game_id;
  std::uint32_t config_version = 0;
};

struct SettingsChanged {
  Uuid game_id;
  std::string settings_version;
};

struct RobloxSessionEnded {
  std::string session_id;
  Uuid game_id;
  std::string reason;
};

struct UpdateAvailable {
  std::string version;
  std::string pub_date;
};

struct TestEvent {
  Uuid game_id;
  json::OrderedValue event;  // kept as received
};

// "session.ended": the account's session was ended elsewhere (the account was deleted, say).
struct SessionEnded {
  std::optional<std::string> reason;
};

// "live_profiles.changed": the cloud's copy of the live profiles changed; its data is not read.
struct ProfilesChanged {};

// A type this agent does not know; carries the received type text.
struct UnknownMessage {
  std::string type;
};

using ServerMessage = std::variant<ServerHello, SummaryAck, Ping, ConfigChanged, SettingsChanged, RobloxSession,
                                   RobloxSessionEnded, UpdateAvailable, TestEvent, SessionEnded, ProfilesChanged,
                                   UnknownMessage>;

// The envelope type text of a server message ("hello", "roblox.session.started", ...; the
// received text for an unknown one).
[[nodiscard]] std::string_view message_type(const ServerMessage& message);

// Eight totals of the current live: the capture's own counters, as the summary carries them.
using LiveCounters = tiktok_decoder::LiveCounters;

struct HelloLive {
  Uuid live_id;
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  std::string started_at;
  std::optional<Uuid> game_id;
  std::optional<Uuid> game_session_id;
};

struct Hello {
  std::string agent_version;
  std::optional<HelloLive> live;
  ConfigVersions config_versions;
};

struct LiveStarted {
  Uuid live_id;
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  std::string started_at;
  friend bool operator==(const LiveStarted&, const LiveStarted&) = default;
};

struct LiveEnded {
  Uuid live_id;
  std::string reason;
  std::string ended_at;
  friend bool operator==(const LiveEnded&, const LiveEnded&) = default;
};

struct GameSessionStarted {
  Uuid game_session_id;
  Uuid live_id;
  Uuid game_id;
  std::string platform;
  friend bool operator==(const GameSessionStarted&, const GameSessionStarted&) = default;
};

struct GameSessionEnded {
  Uuid game_session_id;
  std::string ended_at;
  friend bool operator==(const GameSessionEnded&, const GameSessionEnded&) = default;
};

struct Summary {
  std::optional<Uuid> live_id;
  std::optional<LiveCounters> counters;
  std::vector<Uuid> game_ids;
  // Set by the client on a summary without a live: `counters` is then left out, not null.
  bool counters_absent = false;
};

struct Pong {
  std::int64_t ts = 0;
};

using OutboundMessage =
    std::variant<Hello, LiveStarted, LiveEnded, GameSessionStarted, GameSessionEnded, Summary, Pong>;

// "hello", "live.started", "live.ended", "game.session.started", "game.session.ended", "summary",
// "pong".
[[nodiscard]] std::string_view kind(const OutboundMessage& message);

// True for the reports of lives and game sessions, which must reach the cloud; a summary, a
// hello or a pong is only worth sending when it is current.
[[nodiscard]] bool is_lifecycle_report(const OutboundMessage& message);

}  // namespace qv::control_channel
