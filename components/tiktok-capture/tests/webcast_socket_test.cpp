// Tests of following the webcast WebSocket among the page's sockets.
#include <gtest/gtest.h>

#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"

namespace qv::tiktok_capture {
namespace webcast_socket_test {
namespace {

CdpEvent created(const std::string& id, const std::string& url) {
  return {"Network.webSocketCreated", "S1", json::Value{{"requestId", id}, {"url", url}}};
}

// `response` comes whole from the caller, so a case can leave out or mistype the opcode or the
// payload.
CdpEvent frame(const std::string& id, json::Value response) {
  return {"Network.webSocketFrameReceived", "S1", json::Value{{"requestId", id}, {"response", std::move(response)}}};
}

// A frame decoded ahead has no branch here and would read as "nothing", so FramesDecodedAhead
// looks for that alternative before it calls this.
std::string kind(const SocketEvent& event) {
  if (std::holds_alternative<SocketCreated>(event)) return "created";
  if (std::holds_alternative<SocketClosed>(event)) return "closed";
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&event)) return "bytes:" + std::string(bytes->begin(), bytes->end());
  return "nothing";
}

TEST(WebcastSocket, Table) {
  // Encodes to "ZnJhbWU="; the "payload not Base64" row is this text with its "b" replaced by "*".
  const std::string b64 = text::base64_encode(text::as_bytes("frame"));
  struct Case {
    const char* name;
    // Empty means that no socket is followed yet.
    std::optional<std::string> tracked_before;
    CdpEvent event;
    std::string result;
    std::optional<std::string> tracked_after;
  };
  // The rows fix three rules. A socket is followed for the "/webcast/im/" part of its url,
  // whatever the host, and a newer one takes over without a close of the old one. Malformed input
  // yields "nothing" and leaves the followed id as it was. Only a close that names the followed id
  // clears it.
  const Case cases[] = {
      {"webcast socket created", std::nullopt, created("R1", "wss://webcast.example/webcast/im/push/v2/?x=1"), "created", "R1"},
      {"a second webcast socket replaces the first", "R1", created("R2", "wss://h/webcast/im/fetch"), "created", "R2"},
      {"other sockets are not followed", "R1", created("R3", "wss://h/other/socket"), "nothing", "R1"},
      {"url must be a text", std::nullopt,
       CdpEvent{"Network.webSocketCreated", "S1", json::Value{{"requestId", "R1"}, {"url", 5}}}, "nothing", std::nullopt},
      {"request id must be a text", std::nullopt,
       CdpEvent{"Network.webSocketCreated", "S1", json::Value{{"requestId", 1}, {"url", "/webcast/im/"}}}, "nothing",
       std::nullopt},
      {"binary frame of the tracked socket", "R1", frame("R1", {{"opcode", 2}, {"payloadData", b64}}), "bytes:frame", "R1"},
      {"frame of another socket", "R1", frame("R9", {{"opcode", 2}, {"payloadData", b64}}), "nothing", "R1"},
      {"text frame", "R1", frame("R1", {{"opcode", 1}, {"payloadData", b64}}), "nothing", "R1"},
      {"opcode as text", "R1", frame("R1", {{"opcode", "2"}, {"payloadData", b64}}), "nothing", "R1"},
      {"payload missing", "R1", frame("R1", {{"opcode", 2}}), "nothing", "R1"},
      {"payload not a text", "R1", frame("R1", {{"opcode", 2}, {"payloadData", 12}}), "nothing", "R1"},
      {"payload not Base64", "R1", frame("R1", {{"opcode", 2}, {"payloadData", "ZnJh*WU="}}), "nothing", "R1"},
      {"payload without padding", "R1", frame("R1", {{"opcode", 2}, {"payloadData", "Zg"}}), "nothing", "R1"},
      {"tracked socket closed", "R1", CdpEvent{"Network.webSocketClosed", "S1", json::Value{{"requestId", "R1"}}}, "closed",
       std::nullopt},
      {"another socket closed", "R1", CdpEvent{"Network.webSocketClosed", "S1", json::Value{{"requestId", "R2"}}}, "nothing",
       "R1"},
      {"other socket events", "R1",
       CdpEvent{"Network.webSocketFrameSent", "S1", json::Value{{"requestId", "R1"}}}, "nothing", "R1"},
      {"params not an object", "R1", CdpEvent{"Network.webSocketClosed", "S1", json::Value()}, "nothing", "R1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per row, because the tracker changes the id in place and no row may depend on
    // the one before.
    std::optional<std::string> tracked = c.tracked_before;
    EXPECT_EQ(kind(track_webcast_socket(tracked, c.event)), c.result);
    // Checked as well as the result, since a wrong change of the followed id would only show on
    // later events.
    EXPECT_EQ(tracked, c.tracked_after);
  }
}

// Which events the DevTools client's reader decodes ahead: every binary frame with a Base64
// payload, of any socket (the reader does not follow sockets); the tracked socket's frame then
// comes back decoded, another socket's frame still gives nothing.
TEST(WebcastSocket, FramesDecodedAhead) {
  // An empty batch is enough: the test asks whether a frame was decoded, not which messages it
  // held.
  const std::string b64 = text::base64_encode(text::as_bytes(qv::testing::webcast::msg_frame({})));
  struct Case {
    const char* name;
    CdpEvent event;
    bool decoded;
    std::string tracked;  // what track_webcast_socket gives with "R1" tracked
  };
  // The R9 row separates the two steps: its frame is decoded, yet tracking gives "nothing" because
  // R1 is followed. The sent frame has the same binary payload and is still left alone, since only
  // received frames count.
  const Case cases[] = {
      {"binary frame of the tracked socket", frame("R1", {{"opcode", 2}, {"payloadData", b64}}), true, "decoded"},
      {"binary frame of another socket", frame("R9", {{"opcode", 2}, {"payloadData", b64}}), true, "nothing"},
      {"text frame", frame("R1", {{"opcode", 1}, {"payloadData", b64}}), false, "nothing"},
      {"payload not Base64", frame("R1", {{"opcode", 2}, {"payloadData", "ZnJh*WU="}}), false, "nothing"},
      {"sent frame", CdpEvent{"Network.webSocketFrameSent", "S1",
                              json::Value{{"requestId", "R1"}, {"response", {{"opcode", 2}, {"payloadData", b64}}}}},
       false, "nothing"},
      {"socket created", created("R2", "wss://h/webcast/im/fetch"), false, "created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `decode_ahead` writes into the event, so it works on a copy and `c.event` keeps the original
    // params for the comparison below.
    CdpEvent event = c.event;
    // The decoder is a temporary that is gone after this statement, so the decoded frame has to
    // outlive it through `event.frame`.
    FrameDecoder().decode_ahead(event);
    EXPECT_EQ(event.frame != nullptr, c.decoded);
    // Decoding ahead adds the frame beside the params and must not alter or strip the Base64 text.
    EXPECT_EQ(event.params, c.event.params);
    std::optional<std::string> tracked = "R1";
    const SocketEvent socket = track_webcast_socket(tracked, event);
    const auto* decoded = std::get_if<DecodedFrameRef>(&socket);
    // Compares the references, not the contents: the tracker must pass on the very frame held by
    // the event. A different one would show as "another frame".
    EXPECT_EQ(decoded != nullptr ? (*decoded == event.frame ? "decoded" : "another frame") : kind(socket), c.tracked);
  }
}

// A consumer that falls behind must not make every queued frame hold a decoded copy: past its
// limit of live decoded frames the decoder leaves frames as they came, and decodes again once
// the last share of an earlier frame is gone.
TEST(FrameDecoder, KeepsAtMostItsLimitOfDecodedFramesAlive) {
  const std::string b64 = text::base64_encode(text::as_bytes(qv::testing::webcast::msg_frame({})));
  const CdpEvent binary = frame("R1", {{"opcode", 2}, {"payloadData", b64}});
  // With a limit of 2 and four equal events, the first two take both places and the last two stay
  // undecoded.
  FrameDecoder decoder(2);
  std::vector<CdpEvent> events(4, binary);
  for (CdpEvent& event : events) decoder.decode_ahead(event);
  EXPECT_NE(events[0].frame, nullptr);
  EXPECT_NE(events[1].frame, nullptr);
  EXPECT_EQ(events[2].frame, nullptr);
  EXPECT_EQ(events[3].frame, nullptr);

  // Copying an event shares its decoded frame, so the limit counts frames and not the events that
  // hold them.
  const CdpEvent copy = events[0];  // a second share of the first frame
  events[0].frame.reset();
  // Two frames are still alive, one through `copy` and one through `events[1]`, so this attempt
  // must leave the event as it is.
  decoder.decode_ahead(events[2]);
  EXPECT_EQ(events[2].frame, nullptr) << "the copy still holds the first frame";
  // This was the only holder of the second frame, so one live frame remains and the next attempt
  // has room. It also shows that an event skipped earlier can be decoded later.
  events[1].frame.reset();
  decoder.decode_ahead(events[2]);
  EXPECT_NE(events[2].frame, nullptr);
}

}  // namespace
}  // namespace webcast_socket_test
}  // namespace qv::tiktok_capture
