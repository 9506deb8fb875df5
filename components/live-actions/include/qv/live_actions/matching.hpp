// qv/live_actions/matching.hpp - which rules one live event triggers, and how many units each.
//
// `match_rules` is a pure computation over the event, the rules (a compiled profile's `config`
// rules, or the shadows of cooling rules) and the remembered state: it returns the matching rules
// in firing order (priority descending, then rule id bytewise) with their action parameters
// filled from the event, and what the match would change in the state. The caller decides which
// changes to keep (see firing.hpp): a rule that matched but fires nothing must not start its
// cooldown.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qv/live_actions/placeholders.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/live_actions/rule_state.hpp"

namespace qv::live_actions {

struct RuleMatch {
  const Rule* rule = nullptr;  // points into the rules given to match_rules
  // 1 for every trigger but likes_every_n, whose units are the multiples of n the total passed.
  std::uint64_t units = 1;
  // The rule's actions with every text parameter's template variables filled in.
  std::vector<Action> actions;
  // Keeping this match stamps the rule's last firing with the event's `now_ms` (the rule has a
  // cooldown and the event is no test event).
  bool stamps_cooldown = false;
};

struct LikeTotalUpdate {
  std::string rule_id;
  std::uint64_t total = 0;  // the rule's new running total in the event's live
};

struct MatchOutcome {
  std::vector<RuleMatch> matches;
  // New like totals of every likes_every_n rule whose trigger the event met, fired or not; empty
  // for test events, which remember nothing.
  std::vector<LikeTotalUpdate> like_totals;
};

[[nodiscard]] MatchOutcome match_rules(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns,
                                       const LikeTotals& like_totals, const RuleEvent& event, std::int64_t now_ms);

// What a counting match found and wrote, and the room it works in: one object serves one match
// after another without allocating again.
class CountingMatch {
 public:
  // The matching rules in firing order, without actions (see match_counting).
  [[nodiscard]] const std::vector<RuleMatch>& matches() const noexcept { return matches_; }
  // The event live's key in the totals; null when no rule counted.
  [[nodiscard]] const std::string* live_id() const noexcept { return live_id_; }
  // The rule ids (keys in the totals under that live) whose total got a new value, in rule order.
  [[nodiscard]] const std::vector<const std::string*>& changed() const noexcept { return changed_; }

 private:
  friend void match_counting(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns, LikeTotals& like_totals,
                             const RuleEvent& event, std::int64_t now_ms, CountingMatch& out,
                             std::span<const std::uint32_t> firing_rank);
  class Totals;
  struct Kept {
    LikeTotals::mapped_type::value_type* slot = nullptr;
    std::uint64_t total = 0;
    bool fresh = false;  // the match made this counter
  };

  // Puts the matches in the order of their rules' ranks; `first` is the first of the rules matched.
  void order_by_rank(const Rule* first, std::span<const std::uint32_t> firing_rank);

  std::vector<RuleMatch> matches_;
  std::vector<std::uint64_t> keys_;  // room for order_by_rank
  std::vector<RuleMatch> ordered_;  // room for order_by_rank
  const std::string* live_id_ = nullptr;
  std::vector<Kept> kept_;
  std::vector<const std::string*> changed_;
};

// `match_rules` for a caller that keeps the like totals and fills the actions itself (from
// template values made once per event): every new total is written into `like_totals` under the
// event's live (each rule's counter found once), and `out` gets the matches, without actions,
// and the totals that changed. Keys of the totals stay valid until the caller erases them.
// A caller that runs one list for many events can give each rule's place in firing order
// (`firing_rank[i]` for `rules[i]`, see firing_ranks): the matches are then ordered by it.
void match_counting(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns, LikeTotals& like_totals,
                    const RuleEvent& event, std::int64_t now_ms, CountingMatch& out,
                    std::span<const std::uint32_t> firing_rank = {});

// Each rule's place in firing order (priority descending, then rule id bytewise, then list order).
[[nodiscard]] std::vector<std::uint32_t> firing_ranks(const std::vector<Rule>& rules);

// The one event kind whose events a trigger of this type can match.
[[nodiscard]] EventKind event_kind_of(TriggerType type) noexcept;

// Stores the like totals of an outcome under the event's live id.
void apply_like_totals(LikeTotals& like_totals, const std::string& live_id,
                       const std::vector<LikeTotalUpdate>& updates);

// The rule's actions with every text parameter's template variables filled from `values`.
[[nodiscard]] std::vector<Action> filled_actions(const Rule& rule, const TemplateValues& values);

// The event's values of the seven template variables.
[[nodiscard]] TemplateValues template_values(const RuleEvent& event);

// The gift count of an event: the streak's total when the gift has a streak, else its count.
[[nodiscard]] std::uint64_t gift_count(const RuleEvent& event) noexcept;

}  // namespace qv::live_actions
