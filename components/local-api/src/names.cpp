// qv/local_api/names.cpp - the text names of the local API's enumerations.
#include "qv/local_api/ports.hpp"
#include "qv/local_api/resolution.hpp"

namespace qv::local_api {

// Gives the local API's enumerations their fixed text names, with a fallback after each switch for
// values that match no case. GamePlatform::None yields an empty string, so code that stores a
// platform has to choose its own word for it.
std::string_view as_str(GamePlatform platform) noexcept {
  switch (platform) {
    case GamePlatform::Web: return "web";
    case GamePlatform::Gta: return "gta";
    case GamePlatform::Roblox: return "roblox";
    case GamePlatform::None: break;
  }
  return "";
}

std::string_view as_str(TiktokState state) noexcept {
  switch (state) {
    case TiktokState::Disconnected: return "disconnected";
    case TiktokState::Waiting: return "waiting";
    case TiktokState::Streaming: return "streaming";
  }
  // Reached only by a value outside the enumeration.
  return "disconnected";
}

std::string_view as_str(ControlTransport transport) noexcept {
  switch (transport) {
    case ControlTransport::Websocket: return "websocket";
    case ControlTransport::LongPoll: return "long_poll";
    case ControlTransport::Offline: return "offline";
  }
  return "offline";
}

}  // namespace qv::local_api
