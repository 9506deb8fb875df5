// tests/pipeline_fixture.hpp - a capture pipeline on a test loop and a virtual clock, with one bus subscriber.
#pragma once

#include <string>
#include <vector>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"

namespace qv::tiktok_capture::testing {

namespace webcast = qv::testing::webcast;
using qv::async::testing::Loop;

inline constexpr std::int64_t kStartWallMs = 1'797'268'805'123;  // 2026-12-14T17:20:05.123Z

class PipelineFixture {
 public:
  // Members initialise in declaration order, so the loop already exists when `receiver` runs the
  // subscription on it. Subscribing before the dispatch below means that anything the dispatch
  // publishes waits in `receiver` for the first `published()` call.
  PipelineFixture()
      : clock(kStartWallMs, 1'000'000),
        context(bus, clock, LiveTracker("https://api.quorvane.test", "rosa.fan", false)),
        receiver(loop.finish(bus.subscribe())) {
    // Set by hand so that tests begin in the streaming state without an attach sequence. "S1" is
    // also the session id of every event built here.
    context.page_session_id = "S1";
    context.page_target_id = "T1";
    context.live_page_open = true;
    context.state = CaptureState::Streaming;
    (void)dispatch(CdpEvent{"Network.webSocketCreated", "S1",
                            json::Value{{"requestId", "R1"}, {"url", "wss://h.example/webcast/im/push/v2/"}}});
  }

  // Returns the inputs that the pipeline hands back; what it published is read separately through
  // `published()`.
  std::vector<PipelineInput> dispatch(const CdpEvent& event) {
    return loop.finish(capture_pipeline_dispatch(context, event));
  }

  // `frame_bytes` as a binary frame of the tracked socket.
  static CdpEvent frame_event(const std::string& frame_bytes) {
    // "R1" must equal the request id announced in the constructor, because a frame of another
    // socket yields nothing. The opcode is a number and the payload is Base64 text, the one form
    // the socket tracker accepts.
    return CdpEvent{"Network.webSocketFrameReceived", "S1",
                    json::Value{{"requestId", "R1"},
                                {"response", {{"opcode", 2}, {"payloadData", text::base64_encode(text::as_bytes(frame_bytes))}}}}};
  }

  // Delivers `frame_bytes` as a binary frame of the tracked socket.
  std::vector<PipelineInput> frame(const std::string& frame_bytes) { return dispatch(frame_event(frame_bytes)); }

  std::vector<PipelineInput> messages(const std::vector<webcast::BatchMessage>& batch) {
    return frame(webcast::msg_frame(batch));
  }

  // Does not move the clock: a test that needs time to pass advances `clock` first.
  void tick() { loop.finish(publish_events(context, capture_pipeline_tick(context))); }

  // Everything published since the last call.
  std::vector<CaptureEvent> published() {
    // Draining empties the receiver, so a second call returns only newer events.
    std::vector<CaptureEvent> out;
    while (auto event = receiver.try_recv()) out.push_back(**event);
    return out;
  }

  // "started:<room>", "<type>:<id>", "ended:<reason>", "status".
  static std::string describe(const CaptureEvent& event) {
    if (const auto* started = std::get_if<LiveStarted>(&event)) return "started:" + started->live.room_id;
    if (const auto* ended = std::get_if<LiveEnded>(&event)) return "ended:" + std::string(as_str(ended->reason));
    if (const auto* live = std::get_if<tiktok_decoder::LiveEvent>(&event)) {
      // An "ag:" id ends in a generated UUID that no test can predict, so it is cut to "ag". A
      // chat with message id 41 reads "comment:tt:41".
      return std::string(tiktok_decoder::as_str(live->type)) + ":" + (live->id.starts_with("ag:") ? "ag" : live->id);
    }
    return "status";
  }

  // Drains through `published()`, so events named here are gone for a later `published()` call.
  std::vector<std::string> published_names() {
    std::vector<std::string> names;
    for (const CaptureEvent& event : published()) names.push_back(describe(event));
    return names;
  }

  // `loop` stays first and `receiver` last: construction needs that order, and destruction then
  // drops the receiver before the bus and the loop.
  Loop loop;
  async::VirtualClock clock;
  CaptureBus bus;
  PipelineContext context;
  CaptureBus::Receiver receiver;
};

// The handle follows from the id, so equal ids give the same viewer: 5 gives "v5".
inline webcast::UserFields viewer(std::int64_t id) {
  std::string handle = "v";  // appended, not prefixed: GCC 12 at -O3 misreports "v" + text (-Wrestrict)
  handle += std::to_string(id);
  return webcast::UserFields{.id = id, .username = handle};
}

// Sender and text are fixed, so two chats differ only in message id and room.
inline webcast::BatchMessage chat(std::int64_t id, std::int64_t room) {
  return {"WebcastChatMessage",
          webcast::chat_message({.base = {.message_id = id, .room_id = room}, .user = viewer(5), .content = "hola"})};
}

// Room 0 stands for a message that names no room.
inline webcast::BatchMessage control(std::int64_t id, std::int32_t action, std::int64_t room = 0) {
  return {"WebcastControlMessage", webcast::control_message({.base = {.message_id = id, .room_id = room}, .action = action})};
}

// Viewer, gift and group id are the same in every call, so successive calls belong to one streak.
inline webcast::BatchMessage streak_gift(std::int64_t id, std::int32_t repeat, std::int64_t room, bool ends = false) {
  return {"WebcastGiftMessage",
          webcast::gift_message({.base = {.message_id = id, .room_id = room},
                                 .repeat_count = repeat,
                                 .user = viewer(9),
                                 .repeat_end = ends ? 1 : 0,
                                 .group_id = 77,
                                 .gift = webcast::GiftFields{.id = 5655, .type = 1, .diamond_count = 1, .name = "Rose"}})};
}

}  // namespace qv::tiktok_capture::testing
