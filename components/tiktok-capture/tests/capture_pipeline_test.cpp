// Tests of the pipeline's event dispatch and frame handling: which events count, what frames give.
#include "qv/tiktok_capture/capture_pipeline.hpp"

#include <gtest/gtest.h>

#include "pipeline_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::tiktok_capture {
namespace capture_pipeline_test {
namespace {

using testing::PipelineFixture;
using testing::chat;
using testing::control;
namespace webcast = testing::webcast;
using Kind = PipelineInput::Kind;

// Feeds DevTools events and webcast frames to the pipeline and checks its two outputs: the
// PipelineInput list that a dispatch returns, and the events it publishes on the bus. The tables
// build a new fixture for each case, because the context keeps the open live, its counters and the
// ids already seen from one frame to the next. They rely on the fixture's starting state: session
// S1 attached to target T1, the live page open and socket R1 tracked. Rejected input must leave no
// trace in either output, apart from a warning where the frame could not be decoded.
constexpr std::int64_t kRoom = 111;

TEST(PipelineDispatch, EventTable) {
  struct Case {
    const char* name;
    // Changes the context before the dispatch, for rows that need a state other than the fixture's
    // own.
    std::function<void(PipelineContext&)> setup;
    CdpEvent event;
    // An empty list means that the event must be ignored.
    std::vector<PipelineInput> inputs;
  };
  const auto nothing = [](PipelineContext&) {};
  // Accepted events stand next to near misses. A crash counts only with the page's own session,
  // while a destroyed target is matched by its target id under any session; both need an attached
  // page. The last value of ChromeLost tells them apart: true for a crash, false for a destroyed
  // target. A webcast socket counts only in the page's session and once the live page is open.
  const Case cases[] = {
      {"page crashed", nothing, {"Inspector.targetCrashed", "S1", {}}, {{Kind::ChromeLost, 0, true}}},
      {"another session crashed", nothing, {"Inspector.targetCrashed", "S2", {}}, {}},
      {"browser-level crash", nothing, {"Inspector.targetCrashed", std::nullopt, {}}, {}},
      {"crash before attaching", [](PipelineContext& c) { c.page_session_id.reset(); },
       {"Inspector.targetCrashed", "S1", {}}, {}},
      {"page target destroyed, whatever the session", nothing,
       {"Target.targetDestroyed", std::nullopt, json::Value{{"targetId", "T1"}}}, {{Kind::ChromeLost, 0, false}}},
      {"another target destroyed", nothing, {"Target.targetDestroyed", "S1", json::Value{{"targetId", "T2"}}}, {}},
      {"target id not a text", nothing, {"Target.targetDestroyed", "S1", json::Value{{"targetId", 1}}}, {}},
      {"destroyed before attaching", [](PipelineContext& c) { c.page_session_id.reset(); },
       {"Target.targetDestroyed", "S1", json::Value{{"targetId", "T1"}}}, {}},
      {"webcast socket created", nothing,
       {"Network.webSocketCreated", "S1", json::Value{{"requestId", "R5"}, {"url", "wss://x/webcast/im/"}}},
       {{Kind::WsCreated}}},
      {"socket of another session", nothing,
       {"Network.webSocketCreated", "S2", json::Value{{"requestId", "R5"}, {"url", "wss://x/webcast/im/"}}}, {}},
      {"socket before the live page is open", [](PipelineContext& c) { c.live_page_open = false; },
       {"Network.webSocketCreated", "S1", json::Value{{"requestId", "R5"}, {"url", "wss://x/webcast/im/"}}}, {}},
      {"tracked socket closed", nothing, {"Network.webSocketClosed", "S1", json::Value{{"requestId", "R1"}}},
       {{Kind::WsClosed}}},
      {"other events", nothing, {"Page.loadEventFired", "S1", {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row's setup and dispatch both change the context, so sharing one would let rows affect
    // each other.
    PipelineFixture f;
    c.setup(f.context);
    EXPECT_EQ(f.dispatch(c.event), c.inputs);
  }
}

TEST(PipelineFrames, FirstMessageOpensALiveAndEventsFollowInOrder) {
  PipelineFixture f;
  // The two controls carry 1 and 4. Only the later one is reported, and its 4 comes out as 3.
  const auto inputs = f.messages({chat(1, kRoom), control(2, 1, kRoom), chat(3, kRoom), control(4, 4, kRoom)});
  EXPECT_EQ(inputs, (std::vector<PipelineInput>{{Kind::Frame}, {Kind::Control, 3}})) << "one control, the last one";
  const std::vector<CaptureEvent> events = f.published();
  std::vector<std::string> names;
  for (const CaptureEvent& event : events) names.push_back(PipelineFixture::describe(event));
  // The live starts before its first comment, and controls publish nothing on the bus.
  EXPECT_EQ(names, (std::vector<std::string>{"started:111", "comment:tt:1", "comment:tt:3"}));

  const LiveStarted& started = std::get<LiveStarted>(events[0]);
  EXPECT_EQ(started.live.unique_id, "rosa.fan");
  EXPECT_EQ(started.live.started_at_ms, testing::kStartWallMs);
  EXPECT_FALSE(started.live.observer);
  // Version 7 ids begin with a timestamp, so they sort by the time they were made.
  EXPECT_EQ(started.live.live_id.version(), 7U);
  const auto& first = std::get<tiktok_decoder::LiveEvent>(events[1]);
  // Events carry the id of the live they were published in, which ties them to the LiveStarted
  // before them.
  EXPECT_EQ(first.live_id, started.live.live_id);
  EXPECT_EQ(first.ts, "2026-12-14T17:20:05.123Z");
  EXPECT_EQ(f.context.tracker.counters.comments, 2U);
  ASSERT_TRUE(f.context.tracker.open_live.has_value());
  EXPECT_EQ(f.context.tracker.open_live->live_id, started.live.live_id);
}

// Owns its receiver and reads until the bus ends. Names go into the caller's vector, so a test can
// look at them while the reader is still waiting.
boost::asio::awaitable<void> read_names(CaptureBus::Receiver receiver, std::vector<std::string>& names) {
  while (auto event = co_await receiver.recv()) names.push_back(PipelineFixture::describe(**event));
}

// Dispatches both frames within one coroutine, without a loop.run() between them. Whatever the
// reader has by the second dispatch, it got because the first one let it run.
boost::asio::awaitable<void> two_frames(PipelineContext& context, CdpEvent first, CdpEvent second,
                                        const std::vector<std::string>& read, std::vector<std::string>& read_between) {
  (void)co_await capture_pipeline_dispatch(context, first);
  // A copy, taken before the second frame can add anything to `read`.
  read_between = read;
  (void)co_await capture_pipeline_dispatch(context, second);
}

TEST(PipelineFrames, AWaitingSubscriberReadsAFramesEventsBeforeTheNextFrameIsDecoded) {
  PipelineFixture f;
  std::vector<std::string> read;
  f.loop.start(read_names(f.loop.finish(f.bus.subscribe()), read));
  // Brings the reader to its first recv(), so it is already waiting when the first frame arrives.
  f.loop.run();
  std::vector<std::string> read_between;
  f.loop.finish(two_frames(f.context, PipelineFixture::frame_event(webcast::msg_frame({chat(1, kRoom), chat(2, kRoom)})),
                           PipelineFixture::frame_event(webcast::msg_frame({chat(3, kRoom)})), read, read_between));
  // If the dispatch did not give way to the reader after publishing, this snapshot would lack
  // events of the first frame.
  EXPECT_EQ(read_between, (std::vector<std::string>{"started:111", "comment:tt:1", "comment:tt:2"}));
  EXPECT_EQ(read, (std::vector<std::string>{"started:111", "comment:tt:1", "comment:tt:2", "comment:tt:3"}));
}

TEST(PipelineFrames, FramesAreDecodedOnlyWhileConnectingStreamingOrPaused) {
  // Goes through all states by number, 0 to 11, so the bound has to grow with the enum.
  for (std::uint8_t value = 0; value < 12; ++value) {
    const auto state = static_cast<CaptureState>(value);
    SCOPED_TRACE(as_str(state));
    PipelineFixture f;
    f.context.state = state;
    const auto inputs = f.messages({chat(1, kRoom)});
    // decodes_frames() supplies the expectation: the test proves that the pipeline follows it, not
    // which states it names.
    if (decodes_frames(state)) {
      EXPECT_EQ(inputs, std::vector<PipelineInput>{{Kind::Frame}});
      // LiveStarted and the comment.
      EXPECT_EQ(f.published().size(), 2U);
    } else {
      EXPECT_TRUE(inputs.empty());
      EXPECT_TRUE(f.published().empty());
    }
  }
}

TEST(PipelineFrames, FramesThatGiveNothing) {
  struct Case {
    const char* name;
    std::string frame;
  };
  // All four frames can be decoded, so no warning is involved; they just hold nothing to act on.
  const Case cases[] = {
      {"first batch", webcast::push_frame(webcast::gzip(webcast::batch({chat(1, kRoom)}, true)))},
      {"another payload type", webcast::push_frame(webcast::batch({chat(1, kRoom)}), "hb")},
      {"only history", webcast::msg_frame({{"WebcastChatMessage", chat(1, kRoom).payload, true}})},
      {"empty batch", webcast::msg_frame({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFixture f;
    EXPECT_TRUE(f.frame(c.frame).empty());
    EXPECT_TRUE(f.published().empty());
    // A live opened here would announce a start without a single live message behind it.
    EXPECT_FALSE(f.context.tracker.open_live.has_value());
  }
}

TEST(PipelineFrames, UndecodableFramesAreWarnedAndDropped) {
  // 17 MiB of zeros, 17 825 792 bytes, pack into a small frame but exceed the limit of 16 777 216
  // bytes once unpacked.
  const std::string bomb = webcast::push_frame(webcast::gzip(std::string(17 * 1024 * 1024, '\0')));
  const std::pair<std::string, std::string> cases[] = {
      {"\x0A\x7F", "protobuf inválido: "},
      {webcast::push_frame("\x1F\x8Bnot gzip"), "gzip inválido: "},
      {bomb, "gzip inválido: más de 16777216 bytes descomprimidos"},
  };
  for (const auto& [frame, text] : cases) {
    SCOPED_TRACE(text);
    PipelineFixture f;
    // One capture per case, so the count of warnings starts from none.
    qv::log::ScopedCapture logs;
    EXPECT_TRUE(f.frame(frame).empty());
    EXPECT_TRUE(f.published().empty());
    const auto warnings = logs.sink().events_with_key("capture.frame.invalid");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].level, qv::log::Level::Warn);
    // Only the start is compared, because the text after it may come from the decoder's own error.
    EXPECT_TRUE(warnings[0].text("error").starts_with(text)) << warnings[0].text("error");
    // The next frame is handled as usual.
    EXPECT_EQ(f.messages({chat(1, kRoom)}), std::vector<PipelineInput>{{Kind::Frame}});
  }
}

// The DevTools client hands frames over decoded already: the pipeline must then give the inputs,
// the events and the warnings that decoding the event's Base64 payload itself gives.
TEST(PipelineFrames, AFrameDecodedAheadIsHandledAsItsPayloadWouldBe) {
  const std::string frames[] = {
      webcast::msg_frame({chat(1, kRoom), control(2, 2, kRoom), chat(3, kRoom)}),
      webcast::msg_frame({chat(1, kRoom)}, false),
      webcast::push_frame("\x1F\x8Bnot gzip"),
  };
  for (const std::string& frame : frames) {
    // Two fixtures, because a context that had already handled the frame would have its live open
    // and drop the repeated ids.
    PipelineFixture as_text;
    PipelineFixture ahead;
    qv::log::ScopedCapture logs;
    const auto text_inputs = as_text.frame(frame);
    const auto text_names = as_text.published_names();
    const auto text_warnings = logs.sink().events_with_key("capture.frame.invalid");

    CdpEvent event = PipelineFixture::frame_event(frame);
    FrameDecoder().decode_ahead(event);
    // The frame is set even when decoding failed, as for the broken gzip; the failure travels with
    // it and is warned about at dispatch.
    ASSERT_NE(event.frame, nullptr);
    EXPECT_EQ(ahead.dispatch(event), text_inputs);
    EXPECT_EQ(ahead.published_names(), text_names);
    const auto warnings = logs.sink().events_with_key("capture.frame.invalid");
    // Both runs log into the same capture, so a bad frame gives one warning, then two, and a good
    // one none both times.
    ASSERT_EQ(warnings.size(), 2 * text_warnings.size());
    if (!text_warnings.empty()) {
      EXPECT_EQ(warnings[1].text("error"), text_warnings[0].text("error"));
    }
  }

  // What counts is the decoded frame: the event's payload text is not decoded again.
  PipelineFixture f;
  CdpEvent event = PipelineFixture::frame_event(webcast::msg_frame({chat(7, kRoom)}));
  FrameDecoder().decode_ahead(event);
  // The event now holds chat 7 in its decoded frame and chat 8 in its text, so the published id
  // shows which was used.
  event.params["response"]["payloadData"] = PipelineFixture::frame_event(webcast::msg_frame({chat(8, kRoom)}))
                                                .params["response"]["payloadData"];
  (void)f.dispatch(event);
  EXPECT_EQ(f.published_names(), (std::vector<std::string>{"started:111", "comment:tt:7"}));
}

TEST(PipelineFrames, ControlWithoutEventsStillCountsAsAFrame) {
  PipelineFixture f;
  // A control alone is enough to open a live, and its 2 is reported as 1.
  EXPECT_EQ(f.messages({control(1, 2, kRoom)}), (std::vector<PipelineInput>{{Kind::Frame}, {Kind::Control, 1}}));
  EXPECT_EQ(f.published_names(), std::vector<std::string>{"started:111"});
}

}  // namespace
}  // namespace capture_pipeline_test
}  // namespace qv::tiktok_capture
