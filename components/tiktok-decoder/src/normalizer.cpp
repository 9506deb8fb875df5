// qv/tiktok_decoder/normalizer.cpp - duplicate window, method dispatch, unknown methods and the time rules.
#include "qv/tiktok_decoder/normalizer.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "qv/tiktok_decoder/messages.hpp"

namespace qv::tiktok_decoder {
namespace {

// Sends each decoded message to the handler for its method and keeps what must last between
// messages: recent ids, open streaks, viewer readings and the unknown methods already reported.
// normalize answers one message at a time. viewers_due, expire_streaks and close_streaks are for
// the caller to run with its own clock, and yield events that no single message produces.
// Intervals are measured in mono_ms, while wall_ms only supplies the time written in events.
constexpr log::Target kLog{"capture"};

}  // namespace

MessageNormalizer::MessageNormalizer(std::string_view cloud_base_url, text::UuidGenerator ids)
    : default_avatar_url_(std::string(cloud_base_url) + "/v1/media/avatars/default.png"),
      gift_image_prefix_(std::string(cloud_base_url) + "/v1/media/gifts/"),
      ids_(std::move(ids)) {}

NormalizeOutcome MessageNormalizer::normalize(const DecodedMessage& message, const text::Uuid& live_id,
                                              FrameTime time) {
  // The id is recorded before dispatch, so a message that yields no event still uses up its id and
  // a repeat is dropped. Id 0 is never taken as a duplicate.
  if (recent_ids_.check_and_record(message.id)) return std::monostate{};
  const std::string_view method = message.method;
  if (method == "WebcastGiftMessage") return gift(message, live_id, time);
  if (method == "WebcastChatMessage") return chat(message, live_id, time);
  if (method == "WebcastLikeMessage") return like(message, live_id, time);
  if (method == "WebcastMemberMessage") return member(message, live_id, time);
  if (method == "WebcastSocialMessage") return social(message, live_id, time);
  if (method == "WebcastSubNotifyMessage") return sub_notify(message, live_id, time);
  if (method == "WebcastRoomUserSeqMessage") return room_user_seq(message, live_id, time);
  if (method == "WebcastControlMessage") {
    auto control = wire::read<ControlMessage>(message.payload);
    if (!control || control->action < 1 || control->action > 4) return std::monostate{};
    // Actions 1 to 4 become codes 0 to 3, so action 3 gives 2; the range check above keeps the
    // cast in bounds.
    return ControlCode{static_cast<std::uint8_t>(control->action - 1)};
  }
  report_unknown(method);
  return std::monostate{};
}

void MessageNormalizer::report_unknown(std::string_view method) {
  // Each name is warned about once until reset. When the set is full, further new names pass
  // silently, which bounds both memory and log lines.
  if (unknown_methods_.size() >= kMaxUnknownMethods || unknown_methods_.contains(method)) return;
  unknown_methods_.emplace(method);
  kLog.warn("capture.message.unknown", {{"method", method}});
}

std::string MessageNormalizer::generated_id() { return "ag:" + ids_.v7().to_string(); }

const std::string& MessageNormalizer::time_text(std::int64_t wall_ms) {
  // Events of the same millisecond reuse the text instead of formatting it again. The returned
  // reference is to the cache, so the next call with another time changes it.
  if (time_text_ms_ != wall_ms) {
    time_text_ = text::format_utc_millis(wall_ms);
    time_text_ms_ = wall_ms;
  }
  return time_text_;
}

LiveEvent MessageNormalizer::base_event(EventKind kind, std::uint64_t message_id, std::uint64_t room_id,
                                        const text::Uuid& live_id, std::int64_t wall_ms) {
  LiveEvent event;
  event.type = kind;
  // Message id 7 gives "tt:7"; without an id the event gets a generated one starting with "ag:",
  // so the two kinds cannot collide.
  if (message_id == 0) {
    event.id = generated_id();
  } else {
    // Three prefix characters plus 20 digits, the length of the largest 64-bit value, so to_chars
    // always has room. No terminator is needed because assign takes the end pointer.
    char id[3 + 20] = {'t', 't', ':'};
    event.id.assign(id, std::to_chars(id + 3, id + sizeof id, message_id).ptr);
  }
  event.ts = time_text(wall_ms);
  event.live_id = live_id;
  event.room_id = std::to_string(room_id);
  return event;
}

LiveEvent MessageNormalizer::viewers_event(const ViewersSnapshot& snapshot, const text::Uuid& live_id,
                                           std::int64_t wall_ms) {
  // Passing 0 makes base_event generate an id, even when a message with its own id led to this
  // event.
  LiveEvent event = base_event(EventKind::Viewers, 0, snapshot.room_id, live_id, wall_ms);
  event.viewers = LiveViewers{snapshot.current, snapshot.total_unique};
  return event;
}

NormalizeOutcome MessageNormalizer::room_user_seq(const DecodedMessage& message, const text::Uuid& live_id,
                                                  FrameTime time) {
  constexpr std::int64_t kMaxCurrent = 100'000'000;
  constexpr std::int64_t kMaxUnique = 1'000'000'000;
  auto seq = wire::read<RoomUserSeqMessage>(message.payload);
  if (!seq) return std::monostate{};
  ViewersSnapshot snapshot;
  snapshot.current = static_cast<std::uint64_t>(std::clamp<std::int64_t>(seq->total, 0, kMaxCurrent));
  // total_unique keeps its initial value unless the message reports at least one user.
  if (seq->total_user >= 1) snapshot.total_unique = static_cast<std::uint64_t>(std::min(seq->total_user, kMaxUnique));
  snapshot.room_id = message.room_id;
  // Stored before the early return, so that viewers_due can later pick up readings that were not
  // sent at once. Only the first reading after construction or reset goes out directly.
  latest_viewers_ = snapshot;
  if (emitted_viewers_) return std::monostate{};
  emitted_viewers_ = EmittedViewers{snapshot, time.mono_ms};
  return viewers_event(snapshot, live_id, time.wall_ms);
}

std::optional<LiveEvent> MessageNormalizer::viewers_due(const text::Uuid& live_id, FrameTime now) {
  if (!latest_viewers_ || !emitted_viewers_) return std::nullopt;
  if (now.mono_ms - emitted_viewers_->mono_ms < kViewersIntervalMs) return std::nullopt;
  const ViewersSnapshot& last = emitted_viewers_->snapshot;
  // An unchanged reading is not sent again and leaves the emission time alone. A change that comes
  // after the interval has passed therefore goes out at the next call. The room id is not
  // compared.
  if (latest_viewers_->current == last.current && latest_viewers_->total_unique == last.total_unique) {
    return std::nullopt;
  }
  emitted_viewers_ = EmittedViewers{*latest_viewers_, now.mono_ms};
  return viewers_event(*latest_viewers_, live_id, now.wall_ms);
}

// Each notice gets a fresh id and the current time, replacing whatever it carried, so it does not
// pass for an earlier event.
std::vector<LiveEvent> MessageNormalizer::stamp_notices(std::vector<LiveEvent> notices, std::int64_t wall_ms) {
  for (LiveEvent& notice : notices) {
    notice.id = generated_id();
    notice.ts = time_text(wall_ms);
  }
  return notices;
}

std::vector<LiveEvent> MessageNormalizer::expire_streaks(FrameTime now) {
  return stamp_notices(streaks_.take_idle(now.mono_ms), now.wall_ms);
}

std::vector<LiveEvent> MessageNormalizer::close_streaks(FrameTime now) {
  // Takes every streak, whereas expire_streaks takes only those idle at the given time.
  return stamp_notices(streaks_.take_all(), now.wall_ms);
}

// Returns no notices, so close_streaks must run first if open streaks should still be reported.
// Clearing emitted_viewers_ lets the next viewer reading go out at once.
void MessageNormalizer::reset() {
  recent_ids_.clear();
  streaks_.clear();
  latest_viewers_.reset();
  emitted_viewers_.reset();
  unknown_methods_.clear();
}

}  // namespace qv::tiktok_decoder
