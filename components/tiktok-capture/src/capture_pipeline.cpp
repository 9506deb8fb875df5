// qv/tiktok_capture/capture_pipeline.cpp - event dispatch, frame decoding, the room filter and live switches.
#include "qv/tiktok_capture/capture_pipeline.hpp"

#include <charconv>
#include <expected>
#include <string_view>
#include <utility>

#include <boost/asio/defer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "live_lifecycle.hpp"
#include "qv/tiktok_decoder/frame.hpp"

namespace qv::tiktok_capture {
namespace {

using tiktok_decoder::DecodedMessage;
using tiktok_decoder::FrameTime;
using tiktok_decoder::LiveEvent;

// The decimal text of a room id, without allocating.
class RoomText {
 public:
  // std::to_chars writes no terminator, so the length is the returned end pointer minus the buffer
  // start: room 7305 gives 4. The largest 64-bit value has 20 digits, which fit in the 24 bytes,
  // so the call cannot run out of room.
  explicit RoomText(std::uint64_t room) : length_(static_cast<std::size_t>(std::to_chars(buffer_, buffer_ + sizeof buffer_, room).ptr - buffer_)) {}
  // Points into this object, so the text may be used only while the RoomText lives. A temporary is
  // enough inside a single comparison.
  [[nodiscard]] std::string_view view() const { return {buffer_, length_}; }

 private:
  char buffer_[24];
  std::size_t length_;
};

// Both session ids must be present: a missing id on either side is no match, even when both are
// missing.
bool same_session(const PipelineContext& context, const CdpEvent& event) {
  return context.page_session_id && event.session_id && *event.session_id == *context.page_session_id;
}

// Matches on the target id in the params, not on the event's session. Nothing matches until the
// context has a page session.
bool destroys_page_target(const PipelineContext& context, const CdpEvent& event) {
  if (!context.page_session_id || !event.params.is_object()) return false;
  const auto it = event.params.find("targetId");
  return it != event.params.end() && it->is_string() && it->get_ref<const std::string&>() == context.page_target_id;
}

// Whether a message of `room_id` belongs to the live being captured; warns once per session
// about the first message of another room.
bool accept_room(LiveTracker& tracker, std::uint64_t room_id) {
  // Room 0 stands for a message that names no room: it is accepted whatever live is open and
  // leaves the foreign count alone.
  if (room_id == 0) return true;
  const RoomText room(room_id);
  bool accepted = true;
  // The current room, when known, decides alone, even against the open live's room. With neither a
  // current room nor an open live, any room is accepted.
  if (tracker.current_room) {
    accepted = *tracker.current_room == room.view();
  } else if (tracker.open_live) {
    // A live opened by a message without a room is stored as "0" and takes messages of any room.
    accepted = tracker.open_live->room_id == "0" || tracker.open_live->room_id == room.view();
  }
  if (accepted) return true;
  if (tracker.foreign_room_count == 0) detail::kCaptureLog.warn("capture.frame.foreign_room", {{"room_id", room.view()}});
  ++tracker.foreign_room_count;
  return false;
}

// Whether a message of `room_id` opens a live (none is open) or switches to another room.
bool opens_live(const LiveTracker& tracker, std::uint64_t room_id) {
  if (!tracker.open_live) return true;
  const std::string& open_room = tracker.open_live->room_id;
  // Unknown on either side is no switch. With live "5" open, a message of room 6 switches only if
  // the current room is 6; without a current room, accept_room has already dropped it.
  return room_id != 0 && open_room != "0" && open_room != RoomText(room_id).view();
}

// For a message that `opens_live`: closes the open live, if any, and opens the message's.
boost::asio::awaitable<void> open_live_for(PipelineContext& context, std::uint64_t room_id, FrameTime time) {
  // The old live must end first: its end record reads the counters and the open live that
  // start_live overwrites, and subscribers see LiveEnded before the next LiveStarted.
  if (context.tracker.open_live) co_await publish_live_ended(context, EndReason::LiveEnded, time.wall_ms);
  co_await detail::start_live(context, room_id, time);
}

using FrameMessages = std::expected<std::vector<DecodedMessage>, tiktok_decoder::Error>;

// Publishes what one frame holds and returns the inputs it gives rise to. Both references are used
// across suspensions, so the caller keeps the context and the messages alive until the await is
// over.
boost::asio::awaitable<std::vector<PipelineInput>> handle_frame(PipelineContext& context, const FrameMessages& messages,
                                                                FrameTime time) {
  LiveTracker& tracker = context.tracker;
  // Cleared before the error return, so that an invalid frame does not leave the previous frame's
  // mark standing.
  tracker.frame_seen = false;
  if (!messages) {
    detail::kCaptureLog.warn("capture.frame.invalid", {{"error", messages.error().message()}});
    co_return std::vector<PipelineInput>{};
  }
  // Streaks that ran out by this frame's time are published before its own messages, and still
  // under the live that was open when they ran out.
  if (tracker.open_live) {
    std::vector<LiveEvent> notices = tracker.normalizer.expire_streaks(time);
    if (!notices.empty()) co_await publish_events(context, std::move(notices));
  }

  std::optional<std::uint8_t> control;
  for (const DecodedMessage& message : *messages) {
    // Has to come before opens_live: a foreign message must neither open a live nor close the
    // current one.
    if (!accept_room(tracker, message.room_id)) continue;
    tracker.frame_seen = true;
    if (opens_live(tracker, message.room_id)) co_await open_live_for(context, message.room_id, time);
    // A live is open by now, since opens_live is true whenever there is none. Its id is read after
    // the possible switch, so the message is filed under the new live.
    auto outcome = tracker.normalizer.normalize(message, tracker.open_live->live_id, time);
    if (auto* event = std::get_if<LiveEvent>(&outcome)) {
      co_await detail::publish_event(context, *event);
    } else if (const auto* code = std::get_if<tiktok_decoder::ControlCode>(&outcome)) {
      // Only remembered here: the frame's remaining messages are still published, and a later code
      // in the same frame replaces this one.
      control = code->code;
    }
  }

  // The bus wakes idle subscribers once this step of the task returns: step aside, so they take
  // this frame's events before the next frame is decoded.
  auto step_aside = boost::asio::defer(boost::asio::use_awaitable);
  co_await std::move(step_aside);

  std::vector<PipelineInput> inputs;
  if (!tracker.frame_seen) co_return inputs;
  // Frame goes before Control, so the reader of the list learns of the accepted messages before
  // the control code that came with them.
  inputs.push_back({PipelineInput::Kind::Frame});
  if (control) inputs.push_back({PipelineInput::Kind::Control, *control});
  co_return inputs;
}

}  // namespace

// Each event takes one path by its method, and one that concerns neither the page nor its socket
// yields an empty list. The event is held by reference across awaits and must outlive them.
boost::asio::awaitable<std::vector<PipelineInput>> capture_pipeline_dispatch(PipelineContext& context,
                                                                             const CdpEvent& event) {
  std::vector<PipelineInput> inputs;
  if (event.method == "Inspector.targetCrashed") {
    if (same_session(context, event)) inputs.push_back({PipelineInput::Kind::ChromeLost, 0, true});
    co_return inputs;
  }
  if (event.method == "Target.targetDestroyed") {
    if (destroys_page_target(context, event)) inputs.push_back({PipelineInput::Kind::ChromeLost, 0, false});
    co_return inputs;
  }
  if (!event.method.starts_with("Network.webSocket") || !same_session(context, event) || !context.live_page_open) {
    co_return inputs;
  }
  // Runs in any capture state, before decodes_frames is asked, so a socket created while frames
  // are not decoded is already followed when decoding begins.
  SocketEvent socket = track_webcast_socket(context.tracked_socket, event);
  if (std::holds_alternative<SocketCreated>(socket)) {
    inputs.push_back({PipelineInput::Kind::WsCreated});
  } else if (std::holds_alternative<SocketClosed>(socket)) {
    inputs.push_back({PipelineInput::Kind::WsClosed});
  } else if (decodes_frames(context.state)) {
    // Both clocks are read once, so all events of the frame carry the same time.
    const FrameTime time{context.clock->now_ms(), context.clock->mono_ms()};
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&socket)) {
      const FrameMessages messages = tiktok_decoder::decode_frame(*bytes, context.inflate_buffer);
      inputs = co_await handle_frame(context, messages, time);
    } else if (const auto* frame = std::get_if<DecodedFrameRef>(&socket)) {
      // Refers into the frame that `socket` keeps alive until this coroutine ends, so the messages
      // are not copied.
      const FrameMessages& messages = (*frame)->messages();
      inputs = co_await handle_frame(context, messages, time);
    }
  }
  co_return inputs;
}

}  // namespace qv::tiktok_capture
