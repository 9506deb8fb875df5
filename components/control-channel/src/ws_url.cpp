// control_channel/src/ws_url.cpp - the WebSocket address from the API base.
#include "qv/control_channel/ws_url.hpp"

namespace qv::control_channel {

std::string ws_url(std::string_view api_base) {
  std::string url;
  if (api_base.starts_with("https://")) {
    url = "wss://" + std::string(api_base.substr(8));
  } else if (api_base.starts_with("http://")) {
    url = "ws://" + std::string(api_base.substr(7));
  } else {
    url = std::string(api_base);
  }
  return url + "/v1/agent/control";
}

}  // namespace qv::control_channel
