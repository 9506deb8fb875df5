// qv/tiktok_decoder/normalizer.hpp - webcast messages to LiveEvents, with the per-live memory this needs.
//
// `normalize` turns one decoded message into at most one LiveEvent, a control code, or nothing:
// repeats of the last 2048 message ids are dropped before anything else; the eight known methods
// are read in full (a payload that does not read gives nothing, silently); events that need a
// viewer get nothing without one. Unknown methods are reported once per live each, as the warning
// "capture.message.unknown", for at most 256 distinct names per live (a page cannot grow the set
// or the log without bound).
//
// The time rules run on the caller's tick and frames: `expire_streaks` (at the start of every
// frame and on every tick) ends streaks quiet for more than 30 s and returns their end notices;
// `viewers_due` re-emits a changed viewer count at most every 10 s; `close_streaks` ends every open
// streak when the live closes. All intervals are measured on the monotonic clock; event times are
// the wall clock's. `reset` forgets everything that belongs to one live.
//
// Lives on: the capture runner's task (not thread-safe; lent to the pipeline per frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "qv/text/ids.hpp"
#include "qv/tiktok_decoder/frame.hpp"
#include "qv/tiktok_decoder/live_event.hpp"
#include "qv/tiktok_decoder/messages.hpp"
#include "qv/tiktok_decoder/recent_ids.hpp"
#include "qv/tiktok_decoder/streak_table.hpp"

namespace qv::tiktok_decoder {

// When a frame (or a tick) is handled: wall time for event texts, monotonic time for intervals.
struct FrameTime {
  std::int64_t wall_ms = 0;
  std::int64_t mono_ms = 0;
};

// The live service's control action, as code 0 (pause) to 3.
struct ControlCode {
  std::uint8_t code = 0;
  friend bool operator==(const ControlCode&, const ControlCode&) = default;
};

using NormalizeOutcome = std::variant<std::monostate, LiveEvent, ControlCode>;

struct ViewersSnapshot {
  std::uint64_t current = 0;
  std::optional<std::uint64_t> total_unique;
  std::uint64_t room_id = 0;
};

class MessageNormalizer {
 public:
  static constexpr std::int64_t kViewersIntervalMs = 10'000;
  static constexpr std::size_t kMaxUnknownMethods = 256;

  // Picture links fall back to `cloud_base_url` + "/v1/media/avatars/default.png" and
  // + "/v1/media/gifts/<id>.png". Event and viewer ids come from `ids` (version 7).
  explicit MessageNormalizer(std::string_view cloud_base_url, text::UuidGenerator ids = text::UuidGenerator());

  [[nodiscard]] NormalizeOutcome normalize(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);

  // End notices of the streaks quiet for more than 30 s at `now`, longest quiet first.
  [[nodiscard]] std::vector<LiveEvent> expire_streaks(FrameTime now);
  // A viewers event when the latest count differs from the last one emitted at least 10 s ago.
  [[nodiscard]] std::optional<LiveEvent> viewers_due(const text::Uuid& live_id, FrameTime now);
  // End notices of every open streak (the live is closing).
  [[nodiscard]] std::vector<LiveEvent> close_streaks(FrameTime now);
  // Forgets the live: recent ids, streaks, viewer snapshots, unknown methods.
  void reset();

  [[nodiscard]] const std::string& default_avatar_url() const noexcept { return default_avatar_url_; }
  [[nodiscard]] std::size_t unknown_method_count() const noexcept { return unknown_methods_.size(); }

 private:
  struct EmittedViewers {
    ViewersSnapshot snapshot;
    std::int64_t mono_ms = 0;
  };

  [[nodiscard]] LiveEvent base_event(EventKind kind, std::uint64_t message_id, std::uint64_t room_id,
                                     const text::Uuid& live_id, std::int64_t wall_ms);
  [[nodiscard]] std::string generated_id();
  // The "ts" text of `wall_ms`; the messages of one frame share their time, so the last one is kept.
  [[nodiscard]] const std::string& time_text(std::int64_t wall_ms);
  [[nodiscard]] LiveEvent viewers_event(const ViewersSnapshot& snapshot, const text::Uuid& live_id,
                                        std::int64_t wall_ms);
  [[nodiscard]] std::vector<LiveEvent> stamp_notices(std::vector<LiveEvent> notices, std::int64_t wall_ms);
  void report_unknown(std::string_view method);

  [[nodiscard]] NormalizeOutcome gift(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome with_user(EventKind kind, const DecodedMessage& message, const std::optional<User>& user,
                                           const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome chat(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome like(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome member(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome social(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome sub_notify(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time);
  [[nodiscard]] NormalizeOutcome room_user_seq(const DecodedMessage& message, const text::Uuid& live_id,
                                               FrameTime time);

  std::string default_avatar_url_;
  std::string gift_image_prefix_;
  text::UuidGenerator ids_;
  RecentIds recent_ids_;
  StreakTable streaks_;
  std::optional<ViewersSnapshot> latest_viewers_;
  std::optional<EmittedViewers> emitted_viewers_;
  // Looked up by view: a method already reported costs no string.
  struct MethodHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view method) const noexcept { return std::hash<std::string_view>{}(method); }
  };
  std::unordered_set<std::string, MethodHash, std::equal_to<>> unknown_methods_;
  std::optional<std::int64_t> time_text_ms_;
  std::string time_text_;
};

}  // namespace qv::tiktok_decoder
