// qv/control_channel/status.hpp - the state of the control channel as the rest of the agent sees it.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::control_channel {

struct ConnectionStatus {
  enum class Kind : std::uint8_t { Connecting, ConnectedWs, ConnectedLongPoll, Offline, SessionRevoked };
  Kind kind = Kind::Connecting;
  std::uint64_t retry_in_ms = 0;  // Offline only: the wait before the next attempt

  [[nodiscard]] static ConnectionStatus offline(std::uint64_t retry_in_ms) { return {Kind::Offline, retry_in_ms}; }

  // "connecting", "connected_ws", "connected_long_poll", "offline", "session_revoked".
  [[nodiscard]] std::string_view text() const;
  // "Connecting", ..., "Offline { retry_in_ms: 1000 }".
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const ConnectionStatus& a, const ConnectionStatus& b) {
    return a.kind == b.kind && (a.kind != Kind::Offline || a.retry_in_ms == b.retry_in_ms);
  }
};

}  // namespace qv::control_channel
