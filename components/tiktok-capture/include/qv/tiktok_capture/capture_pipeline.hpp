// qv/tiktok_capture/capture_pipeline.hpp - DevTools events of the live page to LiveEvents on the capture bus.
//
// The capture runner hands every DevTools event of its page to `capture_pipeline_dispatch`, which
// follows the page's webcast WebSocket (the socket whose URL contains "/webcast/im/"), decodes its
// binary frames (Base64, gzip, push frame, batch; or takes them decoded ahead) while the session
// is connecting, streaming or paused, keeps only the messages of the live being captured, opens a
// live at the first such message and switches lives when the room changes, normalises the
// messages and publishes the events at once, in order. It returns what the runner's state machine
// must hear: the socket created or closed, that a frame carried the live's messages, the last
// control code of a frame, or that the page crashed or went away.
//
// Every gift streak's end reaches the bus: streaks quiet for more than 30 s are ended at the start
// of each frame and on each tick, and the open streaks when a live closes, before its LiveEnded.
//
// Log records: "capture.frame.invalid" (warning; error), "capture.frame.foreign_room" (warning,
// once per session; room_id), "capture.live.started" (info; live_id, room_id, observer),
// "capture.live.ended" (info; live_id, reason and the eight counters).
//
// Lives on: the capture runner's task; the context is touched by nothing else while it runs.
// Publishing waits for room in every subscriber's queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/tiktok_capture/capture_state.hpp"
#include "qv/tiktok_capture/cdp_event.hpp"
#include "qv/tiktok_capture/live_tracker.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::tiktok_capture {

// What the pipeline tells the runner.
struct PipelineInput {
  enum class Kind : std::uint8_t { WsCreated, Frame, WsClosed, Control, ChromeLost };

  Kind kind = Kind::Frame;
  std::uint8_t control = 0;  // Control: the code, 0 to 3
  bool crashed = false;      // ChromeLost: the page crashed (not merely went away)

  friend bool operator==(const PipelineInput&, const PipelineInput&) = default;
};

// The part of the runner's context the pipeline reads and changes.
struct PipelineContext {
  PipelineContext(CaptureBus bus_in, async::Clock& clock_in, LiveTracker tracker_in)
      : tracker(std::move(tracker_in)), bus(std::move(bus_in)), clock(&clock_in) {}

  std::optional<std::string> page_session_id;  // the attached page's DevTools session
  std::string page_target_id;
  bool live_page_open = false;                // set once the page was sent to the live
  std::optional<std::string> tracked_socket;  // request id of the webcast WebSocket
  CaptureState state = CaptureState::Idle;
  LiveTracker tracker;
  CaptureBus bus;
  async::Clock* clock;
  std::vector<std::uint8_t> inflate_buffer;  // reused from frame to frame
};

struct SocketCreated {};
struct SocketClosed {};
using DecodedFrameRef = std::shared_ptr<const tiktok_decoder::DecodedFrame>;
using SocketEvent = std::variant<std::monostate, SocketCreated, SocketClosed, std::vector<std::uint8_t>, DecodedFrameRef>;

// One "Network.webSocket*" event against the tracked socket: a webcast socket created (it becomes
// the tracked one), the tracked socket closed (forgotten), a binary frame of the tracked socket
// (the frame the event carries decoded already, or else its Base64 payload decoded), or nothing.
[[nodiscard]] SocketEvent track_webcast_socket(std::optional<std::string>& tracked, const CdpEvent& event);

// Decodes frames ahead of the pipeline, for the DevTools client's reader, which runs it on every
// event: the task that normalises and publishes a frame's messages then does not decode the frame
// as well. At most `limit` frames it decoded are alive at a time (a frame counts until the last
// share of it goes); past that, frames stay as they came and the pipeline decodes them itself, so
// a consumer that falls behind does not make every queued frame hold its decoded copy too.
class FrameDecoder {
 public:
  static constexpr std::size_t kLimit = 1024;

  explicit FrameDecoder(std::size_t limit = kLimit);

  // Decodes the frame of a binary "Network.webSocketFrameReceived" event of any socket (Base64,
  // then `decode_frame`) into `event.frame`; leaves every other event, a payload that is not
  // Base64, and any frame past the limit as it is.
  void decode_ahead(CdpEvent& event);

 private:
  std::vector<std::uint8_t> inflate_buffer_;  // reused from frame to frame
  std::shared_ptr<std::atomic<std::size_t>> alive_;
  std::size_t limit_;
};

// Handles one DevTools event; returns the runner's inputs in order (often none).
[[nodiscard]] boost::asio::awaitable<std::vector<PipelineInput>> capture_pipeline_dispatch(PipelineContext& context,
                                                                                           const CdpEvent& event);

// The tick duties while a live is open (nothing otherwise): end notices of idle streaks and a
// changed viewer count, for the runner to publish with `publish_events`.
[[nodiscard]] std::vector<tiktok_decoder::LiveEvent> capture_pipeline_tick(PipelineContext& context);

// Folds each event into the live's counters and publishes it, one after the other.
[[nodiscard]] boost::asio::awaitable<void> publish_events(PipelineContext& context,
                                                          std::vector<tiktok_decoder::LiveEvent> events);

// Closes the open live, if any: its open streaks' end notices, the log record, the live reset and
// a LiveEnded on the bus. Nothing happens when no live is open.
[[nodiscard]] boost::asio::awaitable<void> publish_live_ended(PipelineContext& context, EndReason reason,
                                                              std::int64_t ended_at_ms);

}  // namespace qv::tiktok_capture
