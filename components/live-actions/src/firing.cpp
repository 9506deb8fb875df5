// qv/live_actions/firing.cpp - the firing steps of one accepted event.
#include "qv/live_actions/firing.hpp"

#include <algorithm>
#include <limits>

#include "qv/live_actions/compile.hpp"
#include "saturating.hpp"

namespace qv::live_actions {
namespace {

using std::chrono::milliseconds;

// Decides what one event sets off: which rules go to the host's queue and which are reported as
// skipped with the time left. fire_event counts gift units, notes the rules still cooling, matches
// the others, then takes each match through audience, units, user cooldown and global cooldown
// before queueing it. FiringState carries cooldowns, like totals and streaks between events, so
// the result depends on the order of events. Waits round up to whole milliseconds: 0.2 ms left is
// reported as 1, not 0.
std::uint64_t ceil_ms(std::chrono::steady_clock::duration left) {
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// `match` points into the MatchOutcome it was built from, whose rules point into the shadow list;
// both must outlive this entry.
struct CoolingRule {
  const RuleMatch* match;
  std::uint64_t remaining_ms;
};

// Step 2: the rules whose own cooldown is running and that this event would have fired.
std::vector<CoolingRule> cooling_rules(const std::vector<Rule>& rules, const MatchOutcome& outcome,
                                       const RuleCooldowns& cooldowns, std::int64_t now_ms) {
  std::vector<CoolingRule> out;
  for (const RuleMatch& match : outcome.matches) {
    const auto last = cooldowns.find(match.rule->rule_id);
    // The cooldown length is read from the profile's own rule, since the match refers to a shadow
    // of it.
    const auto original = std::find_if(rules.begin(), rules.end(),
                                       [&](const Rule& rule) { return rule.rule_id == match.rule->rule_id; });
    if (last == cooldowns.end() || original == rules.end()) continue;
    const std::int64_t end_ms = last->second + std::int64_t{original->cooldown_seconds} * 1000;
    const std::int64_t remaining = saturating_sub(end_ms, now_ms);
    // With a last firing at 10000, a 30 s cooldown and now at 25000, 15000 remains. The floor of 1
    // keeps a negative rest from turning into a huge unsigned number.
    out.push_back({&match, static_cast<std::uint64_t>(std::max<std::int64_t>(remaining, 1))});
  }
  return out;
}

}  // namespace

// A cooldown ending exactly at `now` is over. Expired entries stay in the map until set() needs
// room.
std::optional<Instant> UserCooldowns::running(const std::string& rule_id, const std::string& user_id,
                                              Instant now) const {
  const auto found = until_.find({rule_id, user_id});
  if (found == until_.end() || found->second <= now) return std::nullopt;
  return found->second;
}

void UserCooldowns::set(const std::string& rule_id, const std::string& user_id, Instant until, Instant now) {
  auto key = std::make_pair(rule_id, user_id);
  // Only a new key can grow the map, so renewing a cooldown evicts nothing. When full, expired
  // entries go first, then the one ending soonest, which loses the least waiting time.
  if (!until_.contains(key) && until_.size() >= kMaxUserCooldowns) {
    std::erase_if(until_, [&](const auto& item) { return item.second <= now; });
    if (until_.size() >= kMaxUserCooldowns) {
      until_.erase(std::min_element(until_.begin(), until_.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
  }
  until_.insert_or_assign(std::move(key), until);
}

void FiringState::clear() {
  cooldowns.clear();
  like_totals.clear();
  streaks.clear();
  user_cooldowns.clear();
  global_until.reset();
}

// An empty audience admits everyone, even an event without a user; otherwise one matching role is
// enough.
bool audience_passes(const std::vector<AudienceRole>& audience, const RuleEvent& event) noexcept {
  if (audience.empty()) return true;
  if (!event.user) return false;
  const tiktok_decoder::LiveBadges& badges = event.user->badges;
  return std::any_of(audience.begin(), audience.end(), [&](AudienceRole role) {
    switch (role) {
      case AudienceRole::Follower: return badges.follower;
      case AudienceRole::Subscriber: return badges.subscriber;
      case AudienceRole::Moderator: return badges.moderator;
      case AudienceRole::TopGifter: return badges.top_gifter;
      case AudienceRole::FanClub: return badges.fan_club_level > 0;
    }
    return false;
  });
}

// A zero basis gives 0 even in Once mode; a `max` of 0 means no cap.
std::uint32_t repeat_units(RepeatMode mode, std::uint32_t max, std::uint64_t basis_units) noexcept {
  if (basis_units == 0) return 0;
  if (mode == RepeatMode::Once) return 1;
  std::uint64_t units = basis_units;
  if (max != 0) units = std::min<std::uint64_t>(units, max);
  // Clamped before narrowing, as 2^32 would otherwise wrap to 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(units, std::numeric_limits<std::uint32_t>::max()));
}

// A gift adding 7 units with a cap of 5 fires 5 units, or 1 in Once mode. With a basis other than
// gift units or like steps, the count is 1.
std::uint32_t firing_units(const CompiledRule& rule, std::uint64_t gift_units, std::uint64_t match_units) noexcept {
  std::uint64_t basis = 1;
  if (rule.repeat_basis == RepeatBasis::GiftUnits) basis = gift_units;
  if (rule.repeat_basis == RepeatBasis::LikeSteps) basis = match_units;
  return repeat_units(rule.repeat_mode, rule.repeat_max, basis);
}

std::uint64_t fire_event(const CompiledProfile& profile, const RuleEvent& event, FiringState& state, Instant now,
                         std::int64_t now_ms, FiringHost& host) {
  // Called once per event, before any filter, because it moves the streak's stored total forward,
  // for test events too.
  const std::uint64_t gift_units = state.streaks.gift_units(event, now);

  std::vector<Rule> shadows;
  MatchOutcome cooling_outcome;
  std::vector<CoolingRule> cooling;
  if (!event.test) {
    shadows = cooling_shadow_rules(profile.config.rules, state.cooldowns, now_ms);
    if (!shadows.empty()) {
      // Evaluated before the firing loop stamps new cooldowns, so a rule fired by this very event
      // is not reported as cooling. The like totals of this outcome are dropped; only those of the
      // main match are applied.
      cooling_outcome = match_rules(shadows, state.cooldowns, state.like_totals, event, now_ms);
      cooling = cooling_rules(profile.config.rules, cooling_outcome, state.cooldowns, now_ms);
    }
  }

  const MatchOutcome outcome = match_rules(profile.config.rules, state.cooldowns, state.like_totals, event, now_ms);
  for (const RuleMatch& match : outcome.matches) {
    const auto compiled = profile.rules.find(match.rule->rule_id);
    if (compiled == profile.rules.end()) continue;
    const std::shared_ptr<const CompiledRule>& rule = compiled->second;
    if (!audience_passes(rule->audience, event)) continue;
    host.passed_audience(event);
    const std::uint32_t units = firing_units(*rule, gift_units, match.units);
    if (units == 0) continue;

    // An empty user id can't tell people apart, so it would make them share one cooldown.
    const bool has_user = event.user && !event.user->user_id.empty();
    const bool user_cooldown = !event.test && rule->user_cooldown_ms > 0 && has_user;
    if (user_cooldown) {
      if (const auto until = state.user_cooldowns.running(rule->rule_id, event.user->user_id, now)) {
        host.skip({match, rule, SkipReason::UserCooldown, ceil_ms(*until - now), gift_units});
        continue;
      }
    }
    // Checked per match because the loop itself sets it: with a 5000 ms global cooldown and two
    // matches, the first is queued and the second is skipped with 5000 ms left.
    if (!event.test && state.global_until && *state.global_until > now) {
      host.skip({match, rule, SkipReason::GlobalCooldown, ceil_ms(*state.global_until - now), gift_units});
      continue;
    }

    const std::uint32_t queued = host.queue({match, rule, units, gift_units});
    // When nothing was queued, or for a test, no cooldown starts.
    if (queued == 0 || event.test) continue;
    if (match.stamps_cooldown) state.cooldowns[rule->rule_id] = now_ms;
    if (user_cooldown) {
      state.user_cooldowns.set(rule->rule_id, event.user->user_id, now + milliseconds(rule->user_cooldown_ms), now);
    }
    if (const std::uint32_t global_ms = profile.profile.global_cooldown_ms; global_ms > 0) {
      state.global_until = now + milliseconds(global_ms);
    }
  }
  // Applied whether or not a rule fired, so likes still count towards the next step while a rule
  // is held back.
  apply_like_totals(state.like_totals, event.live_id, outcome.like_totals);

  for (const CoolingRule& entry : cooling) {
    const auto compiled = profile.rules.find(entry.match->rule->rule_id);
    if (compiled == profile.rules.end() || !audience_passes(compiled->second->audience, event)) continue;
    host.skip({*entry.match, compiled->second, SkipReason::Cooldown, entry.remaining_ms, gift_units});
  }
  return gift_units;
}

}  // namespace qv::live_actions
