// qv/live_actions/firing.hpp - turning one accepted event into the firings of its rules.
//
// `fire_event` runs the firing steps for an event the orchestrator accepted: gift units, the
// rules still cooling, matching, and for each matching rule its audience, its units, the user's
// and the profile's global cooldown, then the queueing of its runs through the host. It owns the
// rules' cooldown bookkeeping:
//  - a firing worth 0 units (a streak message that repeats a total already seen) fires nothing
//    and starts no cooldown, whatever the repeat mode;
//  - a rule's own cooldown, the user's cooldown and the global cooldown start only when at least
//    one run of the firing was queued; a firing refused by a full queue leaves them as they were.
//
// Lives on: the orchestrator's "live-plan" thread (FiringState is its state; not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/gift_streaks.hpp"
#include "qv/live_actions/instant.hpp"
#include "qv/live_actions/matching.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/live_actions/rule_state.hpp"
#include "qv/live_actions/skip_reason.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kMaxUserCooldowns = 4096;

// Per (rule id, user id): the instant until which that user may not fire that rule again. At
// kMaxUserCooldowns entries, inserting a new key first drops the entries that have passed, then
// the one that ends first if still needed.
class UserCooldowns {
 public:
  // The instant the cooldown ends, when it is still running at `now`.
  [[nodiscard]] std::optional<Instant> running(const std::string& rule_id, const std::string& user_id,
                                               Instant now) const;
  void set(const std::string& rule_id, const std::string& user_id, Instant until, Instant now);

  [[nodiscard]] std::size_t size() const noexcept { return until_.size(); }
  void clear() noexcept { until_.clear(); }

 private:
  std::map<std::pair<std::string, std::string>, Instant> until_;
};

struct FiringState {
  RuleCooldowns cooldowns;  // rule id -> now_ms of its last firing
  LikeTotals like_totals;
  GiftStreakTable streaks;
  UserCooldowns user_cooldowns;
  std::optional<Instant> global_until;

  // What a profile change resets: every map, table and cooldown.
  void clear();
};

struct Firing {
  const RuleMatch& match;
  const std::shared_ptr<const CompiledRule>& rule;
  std::uint32_t units = 0;  // 1 or more
  std::uint64_t gift_units = 0;  // of the event (the journal's trigger count)
};

struct FiringSkip {
  const RuleMatch& match;
  const std::shared_ptr<const CompiledRule>& rule;
  SkipReason reason = SkipReason::Cooldown;  // UserCooldown, GlobalCooldown or Cooldown
  std::uint64_t remaining_ms = 0;            // rounded up, at least 1 for Cooldown
  std::uint64_t gift_units = 0;              // of the event
};

// The orchestrator's side of a firing: it queues runs and journals skips.
class FiringHost {
 public:
  virtual ~FiringHost() = default;
  // A matching rule passed its audience filter: called before its units, cooldowns and queueing
  // are looked at, whatever they then decide.
  virtual void passed_audience(const RuleEvent& event) = 0;
  // Queues the `units` runs of a firing of a rule that passed its audience filter; answers how
  // many runs were queued (fewer, or 0, when the queue is full).
  virtual std::uint32_t queue(const Firing& firing) = 0;
  // A firing that did not happen: UserCooldown and GlobalCooldown concern a rule that passed its
  // audience filter; Cooldown, reported after every firing of the event, a rule whose own
  // cooldown was running when the event would have fired it (non-test events only).
  virtual void skip(const FiringSkip& skip) = 0;
};

// True when the list is empty or the event's user holds one of the roles (fan_club: a fan-club
// level above 0). An event without a user fails a non-empty list.
[[nodiscard]] bool audience_passes(const std::vector<AudienceRole>& audience, const RuleEvent& event) noexcept;

// The runs one firing is worth: by `repeat`, from the basis units (gift units, like steps or 1):
// 0 when the basis gives 0; mode once 1; mode per_unit the basis units, cut to `max` when it is not
// 0; never above the unsigned 32-bit range.
[[nodiscard]] std::uint32_t repeat_units(RepeatMode mode, std::uint32_t max, std::uint64_t basis_units) noexcept;
[[nodiscard]] std::uint32_t firing_units(const CompiledRule& rule, std::uint64_t gift_units,
                                         std::uint64_t match_units) noexcept;

// The firing steps for an accepted event. `now` and `now_ms` are taken once for the event.
// Returns the event's gift units (the journal's trigger count uses them).
std::uint64_t fire_event(const CompiledProfile& profile, const RuleEvent& event, FiringState& state, Instant now,
                         std::int64_t now_ms, FiringHost& host);

}  // namespace qv::live_actions
