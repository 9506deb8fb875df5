// qv/tiktok_capture/webcast_socket.cpp - following the live page's webcast WebSocket.
#include <string_view>

#include "qv/text/encoding.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"

namespace qv::tiktok_capture {
namespace {

const json::Value* member(const json::Value& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* text_member(const json::Value& value, const char* key) {
  const json::Value* found = member(value, key);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

bool is_binary_frame(const json::Value& response) {
  const json::Value* opcode = member(response, "opcode");
  return opcode != nullptr && opcode->is_number() && opcode->get<double>() == 2.0;
}

}  // namespace

SocketEvent track_webcast_socket(std::optional<std::string>& tracked, const CdpEvent& event) {
  const std::string* request_id = text_member(event.params, "requestId");
  if (request_id == nullptr) return std::monostate{};

  if (event.method == "Network.webSocketCreated") {
    const std::string* url = text_member(event.params, "url");
    if (url == nullptr || url->find("/webcast/im/") == std::string::npos) return std::monostate{};
    tracked = *request_id;
    return SocketCreated{};
  }
  if (!tracked || *tracked != *request_id) return std::monostate{};
  if (event.method == "Network.webSocketFrameReceived") {
    const json::Value* response = member(event.params, "response");
    if (response == nullptr || !is_binary_frame(*response)) return std::monostate{};
    const std::string* payload = text_member(*response, "payloadData");
    if (payload == nullptr) return std::monostate{};
    auto bytes = text::base64_decode(*payload);
    if (!bytes) return std::monostate{};
    return std::move(*bytes);
  }
  if (event.method == "Network.webSocketClosed") {
    tracked.reset();
    return SocketClosed{};
  }
  return std::monostate{};
}

}  // namespace qv::tiktok_capture
