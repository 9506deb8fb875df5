// control_channel/src/messages.cpp - the type texts of the server and outbound messages.
#include "qv/control_channel/messages.hpp"

#include <type_traits>

namespace qv::control_channel {

// Names each alternative of the two message variants for the wire and the logs, and sorts outbound
// messages into lifecycle reports and the rest. Each visitor compares the decayed type of the held
// value at compile time, so one branch is left per alternative. The results are views: they point
// at string literals, except for an unknown server message, which lends out its own text. A new
// alternative needs a line in its visitor, since without one the lambda would run off its end with
// no value.
std::string_view message_type(const ServerMessage& message) {
  return std::visit(
      [](const auto& m) -> std::string_view {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ServerHello>) return "hello";
        if constexpr (std::is_same_v<M, SummaryAck>) return "summary.ack";
        if constexpr (std::is_same_v<M, Ping>) return "ping";
        if constexpr (std::is_same_v<M, ConfigChanged>) return "config.changed";
        if constexpr (std::is_same_v<M, SettingsChanged>) return "settings.changed";
        if constexpr (std::is_same_v<M, RobloxSession>) return "roblox.session.started";
        if constexpr (std::is_same_v<M, RobloxSessionEnded>) return "roblox.session.ended";
        if constexpr (std::is_same_v<M, UpdateAvailable>) return "agent.update_available";
        if constexpr (std::is_same_v<M, TestEvent>) return "test.event";
        if constexpr (std::is_same_v<M, SessionEnded>) return "session.ended";
        if constexpr (std::is_same_v<M, ProfilesChanged>) return "live_profiles.changed";
        // Unlike the literals above, this text belongs to the message, so a caller that keeps it
        // longer than the message must copy it.
        if constexpr (std::is_same_v<M, UnknownMessage>) return m.type;
      },
      message);
}

std::string_view kind(const OutboundMessage& message) {
  return std::visit(
      [](const auto& m) -> std::string_view {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Hello>) return "hello";
        if constexpr (std::is_same_v<M, LiveStarted>) return "live.started";
        if constexpr (std::is_same_v<M, LiveEnded>) return "live.ended";
        if constexpr (std::is_same_v<M, GameSessionStarted>) return "game.session.started";
        if constexpr (std::is_same_v<M, GameSessionEnded>) return "game.session.ended";
        if constexpr (std::is_same_v<M, Summary>) return "summary";
        if constexpr (std::is_same_v<M, Pong>) return "pong";
      },
      message);
}

// True for the start and end of a live or a game session; hello, summary and pong give false.
bool is_lifecycle_report(const OutboundMessage& message) {
  return std::holds_alternative<LiveStarted>(message) || std::holds_alternative<LiveEnded>(message) ||
         std::holds_alternative<GameSessionStarted>(message) || std::holds_alternative<GameSessionEnded>(message);
}

}  // namespace qv::control_channel
