// qv/local_api/source_state.hpp - one overlay source at run time: its state, events, view and reset.
//
// `OpEvent` is a live event as the sources read it. `update_source` applies one event to one
// source, `source_view` gives the JSON view the overlay page shows, `reset_source` clears it and
// `timer_add` moves a timer's end. Counts and totals saturate at the u64 limit, times at the i64
// limits. Everything that grows with the audience is bounded: 50000 users in the once set, the
// cooldown map, a "unique" set, a board and a tally; 90 gauge points; 500 gift streaks.
//
// Lives on: the caller's thread; the overlay runtime calls everything here under its one lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/local_api/source_def.hpp"

namespace qv::local_api {

inline constexpr std::size_t kMaxSourceUsers = 50'000;
inline constexpr std::size_t kMaxGaugePoints = 90;
inline constexpr std::size_t kMaxStreaks = 500;
inline constexpr std::int64_t kLikeMergeMs = 30'000;

// The event's user, held once and shared by every copy of the event.
struct OpUser {
  std::string user_id;
  std::string unique_id;
  std::string nickname;
  std::string avatar_url;
};

struct OpEvent {
  EventCode type = EventCode::Gift;
  std::uint64_t count = 0;  // a gift's or a like's count, else 0
  std::string live_id;
  bool test = false;
  std::shared_ptr<const OpUser> user;  // never null
  std::string gift_id;
  std::string gift_name;
  std::string image_url;
  std::uint64_t diamonds_total = 0;
  std::string streak_id;
  bool streak_ended = true;
  std::uint64_t like_total = 0;
  std::uint64_t months = 0;
  std::uint64_t viewers = 0;
  std::optional<std::uint64_t> total_unique;
  std::string text;  // a comment's text in text form, else empty
  std::int64_t at_ms = 0;
};

// A timer's or a gate's status; a gate never pauses.
enum class TimedStatus : std::uint8_t { Idle, Running, Paused, Ended };

namespace state {
struct Sum {
  std::uint64_t value = 0;
  std::uint64_t total_max = 0;  // highest like total seen
  std::uint64_t baseline = 0;   // like total at the last reset
};
struct Unique {
  std::unordered_set<std::string> users;
};
struct BoardEntry {
  std::shared_ptr<const OpUser> user;
  std::uint64_t total = 0;
  std::uint64_t seq = 0;
};
// Ranking key: ascending total, then descending seq, so the first key is the lowest-ranked user
// and the last one the leader.
struct RankKey {
  std::uint64_t total = 0;
  std::uint64_t seq = 0;
  friend bool operator<(const RankKey& a, const RankKey& b) {
    if (a.total != b.total) return a.total < b.total;
    return a.seq > b.seq;
  }
};
struct Board {
  std::unordered_map<std::string, BoardEntry> entries;
  std::map<RankKey, const std::string*> ranking;  // points at the keys of `entries`
  std::uint64_t seq_counter = 0;
  std::uint64_t grand_total = 0;
};
struct Gauge {
  std::optional<std::uint64_t> total_unique;
  std::deque<std::pair<std::int64_t, std::uint64_t>> series;  // (at_ms, viewers), oldest first
  std::uint64_t current = 0;
  std::uint64_t max = 0;
};
struct LastItem {
  OpEvent event;
  std::uint64_t id = 0;
  std::uint64_t count = 0;
  std::uint64_t diamonds = 0;
  bool ended = false;
};
struct Last {
  std::deque<LastItem> items;  // newest first
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> streaks;  // (count, diamonds)
  std::uint64_t item_counter = 0;
};
struct Tally {
  std::vector<std::uint64_t> votes;
  std::unordered_map<std::string, std::size_t> voters;  // user id to option index
};
struct Timer {
  std::map<std::size_t, std::uint64_t> units;  // add-rule index to carried units
  std::int64_t ends_at_ms = 0;
  std::int64_t remaining_ms = 0;
  std::int64_t added_ms = 0;
  std::int64_t started_at_ms = 0;
  TimedStatus status = TimedStatus::Idle;
};
struct Gate {
  std::int64_t started_at_ms = 0;
  TimedStatus status = TimedStatus::Idle;
};
}  // namespace state

using OpState = std::variant<state::Sum, state::Unique, state::Board, state::Gauge, state::Last, state::Tally,
                             state::Timer, state::Gate>;

struct SourceState {
  SourceDef def;
  std::unordered_set<std::string> once;  // users counted under per_user "once"
  std::unordered_map<std::string, std::int64_t> cooldown;  // user id to the at_ms last counted
  OpState op;
};

[[nodiscard]] SourceState new_source_state(SourceDef def);
// Applies one event; true when the source's view changed.
bool update_source(SourceState& source, const OpEvent& event, std::int64_t now_ms);
// The JSON view; a running timer whose end has passed is set to ended first.
[[nodiscard]] json::Value source_view(SourceState& source, std::int64_t now_ms);
void reset_source(SourceState& source);
// Moves a timer's end by `delta_ms`; with `clamp` the remaining time stays within the larger of
// `max_ms` (when above 0) and the time remaining before.
void timer_add(state::Timer& timer, std::int64_t max_ms, std::int64_t delta_ms, std::int64_t now_ms, bool clamp);
// A sum's shown value: under "like.total_max" the larger of the counted likes and the like total
// gained since the last reset.
[[nodiscard]] std::uint64_t shown_sum(const state::Sum& sum, ValueKind kind);
// Ends a running timer whose end has passed; true when it did.
bool settle_timer(state::Timer& timer, std::int64_t now_ms);

[[nodiscard]] std::string_view status_name(TimedStatus status) noexcept;

}  // namespace qv::local_api
