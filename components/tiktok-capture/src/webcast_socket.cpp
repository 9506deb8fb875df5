// qv/tiktok_capture/webcast_socket.cpp - following the live page's webcast WebSocket, and its frames
// decoded ahead.
#include <atomic>
#include <memory>
#include <string_view>
#include <utility>

#include "qv/text/encoding.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"

namespace qv::tiktok_capture {
namespace {

// Follows one webcast WebSocket through the DevTools network events and extracts its binary
// frames. The lookups return null for a missing or mistyped member, so malformed events are
// ignored without throwing. decode_ahead can attach a decoded frame to an event early;
// track_webcast_socket later hands that frame on, or the raw bytes if there is none.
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

// The Base64 payload of a binary frame event; null when the event is none.
const std::string* binary_payload(const CdpEvent& event) {
  const json::Value* response = member(event.params, "response");
  if (response == nullptr || !is_binary_frame(*response)) return nullptr;
  return text_member(*response, "payloadData");
}

// A decoded frame counted among its decoder's live ones for as long as it lives.
struct CountedFrame {
  CountedFrame(std::vector<std::uint8_t> bytes, std::vector<std::uint8_t>& scratch,
               std::shared_ptr<std::atomic<std::size_t>> alive_count)
      : frame(std::move(bytes), scratch), alive(std::move(alive_count)) {
    // Relaxed order is enough: the count only limits how many frames are alive and guards no other
    // data.
    alive->fetch_add(1, std::memory_order_relaxed);
  }
  // A copy would be subtracted on destruction without ever having been added.
  CountedFrame(const CountedFrame&) = delete;
  CountedFrame& operator=(const CountedFrame&) = delete;
  ~CountedFrame() { alive->fetch_sub(1, std::memory_order_relaxed); }

  tiktok_decoder::DecodedFrame frame;
  // Shared with the decoder, because a frame waiting in a queue may outlive it and still has to
  // lower the count.
  std::shared_ptr<std::atomic<std::size_t>> alive;
};

}  // namespace

FrameDecoder::FrameDecoder(std::size_t limit)
    : alive_(std::make_shared<std::atomic<std::size_t>>(0)), limit_(limit) {}

// Leaves the event as it was whenever it cannot decode. Calls on one decoder must not overlap, as
// they share the inflate buffer.
void FrameDecoder::decode_ahead(CdpEvent& event) {
  if (event.method != "Network.webSocketFrameReceived") return;
  // At the limit the event goes on undecoded, which bounds the memory held by decoded frames; with
  // a limit of 0 nothing is decoded ahead.
  if (alive_->load(std::memory_order_relaxed) >= limit_) return;
  const std::string* payload = binary_payload(event);
  if (payload == nullptr) return;
  auto bytes = text::base64_decode(*payload);
  if (!bytes) return;
  const auto counted = std::make_shared<const CountedFrame>(std::move(*bytes), inflate_buffer_, alive_);
  // The pointer shows the inner frame but owns the whole CountedFrame, so dropping the last
  // reference lowers the count.
  event.frame = DecodedFrameRef(counted, &counted->frame);
}

SocketEvent track_webcast_socket(std::optional<std::string>& tracked, const CdpEvent& event) {
  const std::string* request_id = text_member(event.params, "requestId");
  if (request_id == nullptr) return std::monostate{};

  if (event.method == "Network.webSocketCreated") {
    const std::string* url = text_member(event.params, "url");
    if (url == nullptr || url->find("/webcast/im/") == std::string::npos) return std::monostate{};
    // A newer webcast socket replaces the tracked one. Later events of the old socket then fail
    // the id check below, so its closing is not reported as the loss of the new one.
    tracked = *request_id;
    return SocketCreated{};
  }
  if (!tracked || *tracked != *request_id) return std::monostate{};
  if (event.method == "Network.webSocketFrameReceived") {
    const std::string* payload = binary_payload(event);
    if (payload == nullptr) return std::monostate{};
    if (event.frame) return event.frame;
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
