// control_channel/src/status.cpp - the texts of a ConnectionStatus.
#include "qv/control_channel/status.hpp"

#include <fmt/format.h>

namespace qv::control_channel {

// Gives a connection status two texts: a fixed lower-case name, and a debug form that also shows
// the retry delay while offline. An offline status with a delay of 1500 reads "offline" here and
// "Offline { retry_in_ms: 1500 }" in `debug`.
std::string_view ConnectionStatus::text() const {
  switch (kind) {
    case Kind::Connecting:
      return "connecting";
    case Kind::ConnectedWs:
      return "connected_ws";
    case Kind::ConnectedLongPoll:
      return "connected_long_poll";
    case Kind::Offline:
      return "offline";
    case Kind::SessionRevoked:
      // Leaves the switch for the shared return below, so the function has a result on every path
      // without a default case.
      break;
  }
  return "session_revoked";
}

std::string ConnectionStatus::debug() const {
  switch (kind) {
    case Kind::Connecting:
      return "Connecting";
    case Kind::ConnectedWs:
      return "ConnectedWs";
    case Kind::ConnectedLongPoll:
      return "ConnectedLongPoll";
    case Kind::Offline:
      // Doubled braces are fmt's escape for a single printed brace; only the inner pair takes the
      // value.
      return fmt::format("Offline {{ retry_in_ms: {} }}", retry_in_ms);
    case Kind::SessionRevoked:
      break;
  }
  return "SessionRevoked";
}

}  // namespace qv::control_channel
