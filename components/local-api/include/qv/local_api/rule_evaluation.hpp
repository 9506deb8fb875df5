// qv/local_api/rule_evaluation.hpp - which of a game's rules one live event fires, and the actions.
//
// `evaluate_rules` is the live-profile matcher (qv/live_actions/matching.hpp) run on the local
// API's typed event and a game's stored memory: it returns the actions of the fired rules in
// firing order (priority descending, then rule id bytewise), each with its repeat count and its
// text parameters rendered for the event and cut to 500 characters, and the new memory (the
// like counters of every likes_every_n rule the event reached, fired or not; the cooldown stamp
// of every fired rule with a cooldown; test events change nothing). The given state is not changed.
//
// Gift counts above 4294967295 are held at that value: the live capture never sends larger ones.
//
// Lives on: any thread (pure function).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "qv/live_actions/matching.hpp"
#include "qv/live_actions/placeholders.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/local_api/action_params.hpp"
#include "qv/local_api/event_record.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::local_api {

inline constexpr std::size_t kMaxRenderedParamChars = 500;

struct DispatchedAction {
  std::string action_key;
  ActionParams params;
  std::string rule_id;
  std::uint32_t repeat = 1;
  friend bool operator==(const DispatchedAction&, const DispatchedAction&) = default;
};

struct Evaluation {
  std::vector<DispatchedAction> actions;
  EngineState state;
};

[[nodiscard]] Evaluation evaluate_rules(const std::vector<live_actions::Rule>& rules, const EngineState& state,
                                        const Event& event, std::int64_t now_ms);

// The matcher's view of the event: made once per event when many games evaluate it.
[[nodiscard]] live_actions::RuleEvent rule_event_of(const Event& event);

struct AppliedRules {
  std::vector<DispatchedAction> actions;
  bool state_changed = false;  // a counter or a cooldown stamp got a new value
};

// `evaluate_rules` on a memory the caller owns: `state` becomes the new memory in place, with no
// copy of it, and the result says whether anything in it changed.
[[nodiscard]] AppliedRules apply_rules(const std::vector<live_actions::Rule>& rules, EngineState& state,
                                       const live_actions::RuleEvent& event, std::int64_t now_ms);

// What every game's evaluation of one event reads, made once per event.
struct PreparedEvent {
  live_actions::RuleEvent event;
  live_actions::TemplateValues values;  // the event's template variables
};
[[nodiscard]] PreparedEvent prepare_event(live_actions::RuleEvent event);

// A list of rules made ready to run for event after event: each rule's place in firing order, and
// for each action what a firing reads, kept together in rule order: its key, its configured
// parameters and the texts a firing fills (those holding a template variable, or over the
// rendered limit; any other text renders as configured), each read once.
class RuleList {
 public:
  struct FilledText {
    std::size_t index = 0;  // the parameter's place in the action's parameters, in name order
    live_actions::TemplateText text;
  };
  // One record per action, its usual texts held in place: a firing reads one stretch of memory.
  struct ActionPlan {
    std::string action_key;
    const live_actions::Params* params = nullptr;  // the configured parameters, held by rules()
    bool own_map = false;  // too many parameters to share: a firing renders a map of its own
    boost::container::small_vector<FilledText, 1> filled;  // the texts a firing fills, in name order
  };

  RuleList() = default;
  explicit RuleList(std::vector<live_actions::Rule> rules);
  // The plans point into the rules: a list moves, and is never copied.
  RuleList(RuleList&&) noexcept = default;
  RuleList& operator=(RuleList&&) noexcept = default;
  RuleList(const RuleList&) = delete;
  RuleList& operator=(const RuleList&) = delete;
  ~RuleList() = default;

  [[nodiscard]] const std::vector<live_actions::Rule>& rules() const noexcept { return rules_; }
  [[nodiscard]] std::span<const std::uint32_t> firing_ranks() const noexcept { return ranks_; }
  // The plans of the actions of `rule` (one of rules()), in the rule's order.
  [[nodiscard]] std::span<const ActionPlan> actions_of(const live_actions::Rule& rule) const;

 private:
  std::vector<live_actions::Rule> rules_;
  std::vector<std::uint32_t> ranks_;
  std::vector<std::uint32_t> first_action_;  // per rule: the place of its first plan in actions_, and the end
  std::vector<ActionPlan> actions_;
};

// The same for a store that writes only changes: appends the actions to `actions`, lists in
// `change` every cooldown stamp and like count that got a new value, and answers whether any did.
// `counting` is the matcher's room, reused from one call to the next. `keeper` keeps `rules`
// alive: the actions share their rules' parameter maps through it and keep only the filled texts.
bool apply_rules(const RuleList& rules, const std::shared_ptr<const void>& keeper, EngineState& state,
                 const PreparedEvent& event, std::int64_t now_ms, std::vector<DispatchedAction>& actions,
                 EngineStateChange& change, live_actions::CountingMatch& counting);

// A game's enabled rules by the event kind they can fire for (indexed by the kind's value), each
// list in rule id order (rules sharing an id in the given order): an event's kind's list fires
// and counts what the whole list does, in the same order.
using RulesByKind = std::array<std::vector<live_actions::Rule>, static_cast<std::size_t>(EventKind::Viewers) + 1>;
[[nodiscard]] RulesByKind rules_by_kind(std::vector<live_actions::Rule> rules);

// A game's enabled rules as the dispatcher runs them: by event kind, and a gift event's by its
// gift id (the gift rules of that id and every any_gift rule, in the kind list's order): a gift
// event fires what its kind's whole list fires, in the same order, without testing the rules of
// other gifts. Since each id's list repeats the any_gift rules, the lists by id are made only
// while they hold at most kMaxRepeatedGiftRules times the kind's list.
class GameRules {
 public:
  static constexpr std::size_t kMaxRepeatedGiftRules = 4;

  explicit GameRules(std::vector<live_actions::Rule> rules);

  // The rules the event can fire or count.
  [[nodiscard]] const RuleList& reached_by(const live_actions::RuleEvent& event) const;
  [[nodiscard]] const std::vector<live_actions::Rule>& for_event(const live_actions::RuleEvent& event) const {
    return reached_by(event).rules();
  }

 private:
  std::array<RuleList, static_cast<std::size_t>(EventKind::Viewers) + 1> by_kind_;
  std::map<std::string, RuleList, std::less<>> by_gift_id_;
  RuleList any_gift_;     // for a gift id no gift rule names
  bool indexed_ = true;  // false: gift events run the kind's whole list
};

}  // namespace qv::local_api
