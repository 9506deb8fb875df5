// qv/local_api/rule_evaluation.cpp - the live-profile matcher on a game's event and memory.
#include "qv/local_api/rule_evaluation.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include "qv/live_actions/matching.hpp"
#include "qv/live_actions/placeholders.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/text/utf8.hpp"

namespace qv::local_api {
namespace {

namespace td = tiktok_decoder;

// Matches live-action rules against an event, updates the cooldowns and counters in place, and
// lists the actions to dispatch. An incoming Event becomes a RuleEvent, and its template values
// are worked out once for the rules that fire. GameRules picks the RuleList an event can reach;
// that list has its parameter texts parsed ahead, so firing fills only the texts that need it.
// Both apply_rules overloads share apply_matches and differ in how they build the actions: one
// shares the parameter maps, the other renders a new map per action.
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// Clamps instead of wrapping: 4294967301 becomes 4294967295, where a plain cast would give 5.
std::uint32_t held_u32(std::uint64_t value) { return static_cast<std::uint32_t>(std::min(value, kMaxU32)); }

// A filled text cut to the rendered limit.
void cut_to_limit(std::string& filled) {
  // size() counts bytes, and a text never has more scalars than bytes, so a text within the limit
  // in bytes skips the scalar count.
  if (filled.size() > kMaxRenderedParamChars) {
    filled.resize(text::truncate_scalars(filled, kMaxRenderedParamChars).size());
  }
}

// An action's parameters with every text's template variables filled and cut to the rendered limit.
live_actions::Params rendered(const live_actions::Params& params, const live_actions::TemplateValues& values) {
  live_actions::Params out;
  for (const auto& [name, param] : params) {
    const std::string* text = param.text();
    if (text == nullptr) {
      // The source is walked in its own key order, so the end is the right hint for the next
      // insert.
      out.emplace_hint(out.end(), name, param);
      continue;
    }
    std::string filled = live_actions::fill_template(*text, values);
    cut_to_limit(filled);
    out.emplace_hint(out.end(), name, live_actions::ParamValue{std::move(filled)});
  }
  return out;
}

// Sets `map[key]` to `value`; the stored key when that is a change, else null.
template <class Map, class Value>
const std::string* store(Map& map, const std::string& key, Value value) {
  // try_emplace leaves an existing value alone, so the old value can still be compared before it
  // is overwritten.
  const auto [slot, fresh] = map.try_emplace(key, value);
  if (!fresh) {
    if (slot->second == value) return nullptr;
    slot->second = value;
  }
  return &slot->first;
}

}  // namespace

live_actions::RuleEvent rule_event_of(const Event& event) {
  live_actions::RuleEvent out;
  out.id = event.id;
  out.ts = event.ts;
  out.live_id = event.live_id;
  out.game_id = event.game_id;
  out.room_id = event.room_id;
  out.test = event.test;
  out.kind = event.type;
  // Optional parts missing from the event stay missing in the result, so absence remains distinct
  // from zero.
  if (event.user) {
    const Badges& b = event.user->badges;
    out.user = td::LiveUser{event.user->user_id, event.user->unique_id, event.user->nickname, event.user->avatar_url,
                            td::LiveBadges{b.moderator, b.subscriber, b.follower, b.top_gifter, b.fan_club_level,
                                           b.gifter_level}};
  }
  if (event.gift) {
    const Gift& g = *event.gift;
    td::LiveGift gift;
    gift.gift_id = g.gift_id;
    gift.name = g.name;
    gift.image_url = g.image_url;
    gift.roblox_image_id = g.roblox_image_id;
    gift.count = held_u32(g.count);
    gift.diamonds_unit = g.diamonds_unit;
    gift.diamonds_total = g.diamonds_total;
    gift.streakable = g.streakable;
    if (g.streak) gift.streak = td::LiveStreak{g.streak->streak_id, held_u32(g.streak->total), g.streak->ended};
    out.gift = std::move(gift);
  }
  if (event.comment) out.comment = event.comment->text;
  if (event.like) out.like = td::LiveLike{event.like->count, event.like->total};
  if (event.viewers) out.viewers = td::LiveViewers{event.viewers->current, event.viewers->total_unique};
  if (event.subscribe) out.subscribe_months = event.subscribe->months;
  return out;
}

PreparedEvent prepare_event(live_actions::RuleEvent event) {
  // The values are read first because the next line moves the event away.
  live_actions::TemplateValues values = live_actions::template_values(event);
  return PreparedEvent{std::move(event), std::move(values)};
}

namespace {

// The matcher run on the memory in place; `fire(rule, repeat)` appends the actions of each fired
// rule to `actions`, in firing order.
template <class Fire>
bool apply_matches(const std::vector<live_actions::Rule>& rules, std::span<const std::uint32_t> firing_ranks,
                   EngineState& state, const live_actions::RuleEvent& event, std::int64_t now_ms,
                   std::vector<DispatchedAction>& actions, EngineStateChange& change,
                   live_actions::CountingMatch& counting, const Fire& fire) {
  // The caller may pass in a change that already has entries, so only growth during this call
  // counts as a change.
  const std::size_t changes_before = change.cooldowns.size() + change.counters.size();
  live_actions::match_counting(rules, state.cooldowns, state.counters, event, now_ms, counting, firing_ranks);
  if (const std::string* live_id = counting.live_id()) {
    for (const std::string* rule_id : counting.changed()) change.counters.emplace_back(*live_id, *rule_id);
  }
  // Counts what is already there too: 2 earlier actions plus matches with 1 and 3 actions reserve
  // room for 6.
  std::size_t fired = actions.size();
  for (const live_actions::RuleMatch& match : counting.matches()) fired += match.rule->actions.size();
  actions.reserve(fired);
  for (const live_actions::RuleMatch& match : counting.matches()) {
    if (match.stamps_cooldown) {
      // A rule already stamped with the same now_ms yields null here, so it is not reported as
      // changed.
      if (const std::string* rule_id = store(state.cooldowns, match.rule->rule_id, now_ms)) {
        change.cooldowns.emplace_back(*rule_id);
      }
    }
    fire(*match.rule, held_u32(match.units));
  }
  return change.cooldowns.size() + change.counters.size() != changes_before;
}

}  // namespace

// `keeper` must own the object that holds `rules`: the dispatched actions point into its parameter
// maps and may outlive this call.
bool apply_rules(const RuleList& rules, const std::shared_ptr<const void>& keeper, EngineState& state,
                 const PreparedEvent& prepared, std::int64_t now_ms, std::vector<DispatchedAction>& actions,
                 EngineStateChange& change, live_actions::CountingMatch& counting) {
  const live_actions::TemplateValues& values = prepared.values;
  const auto fire = [&rules, &keeper, &values, &actions](const live_actions::Rule& rule, std::uint32_t repeat) {
    for (const RuleList::ActionPlan& plan : rules.actions_of(rule)) {
      // Made in place and then assigned: constructing from the values copies more.
      DispatchedAction& made = actions.emplace_back();
      made.action_key = plan.action_key;
      made.rule_id = rule.rule_id;
      made.repeat = repeat;
      // Such an action has more parameters than ActionParams can fill one by one, so it gets a
      // whole rendered map of its own.
      if (plan.own_map) {
        made.params = ActionParams(rendered(*plan.params, values));
        continue;
      }
      // The aliasing constructor points at the plan's map but shares ownership with `keeper`, so
      // no map is copied and the rules live as long as the action.
      made.params.share(std::shared_ptr<const live_actions::Params>(keeper, plan.params));
      for (const RuleList::FilledText& filled : plan.filled) {
        // Only the texts listed in the plan are written per action; the other parameters are read
        // from the shared map.
        std::string& text = made.params.fill_text(filled.index);
        filled.text.fill(values, text);
        cut_to_limit(text);
      }
    }
  };
  return apply_matches(rules.rules(), rules.firing_ranks(), state, prepared.event, now_ms, actions, change, counting,
                       fire);
}

// Works on a plain rule vector with no plans or ranks prepared. Which cooldowns and counters
// changed is dropped; only the yes or no is returned.
AppliedRules apply_rules(const std::vector<live_actions::Rule>& rules, EngineState& state,
                         const live_actions::RuleEvent& event, std::int64_t now_ms) {
  AppliedRules out;
  EngineStateChange change;
  live_actions::CountingMatch counting;
  const live_actions::TemplateValues values = live_actions::template_values(event);
  const auto fire = [&values, &actions = out.actions](const live_actions::Rule& rule, std::uint32_t repeat) {
    for (const live_actions::Action& action : rule.actions) {
      DispatchedAction& made = actions.emplace_back();
      made.action_key = action.action_key;
      made.params = ActionParams(rendered(action.params, values));
      made.rule_id = rule.rule_id;
      made.repeat = repeat;
    }
  };
  out.state_changed = apply_matches(rules, {}, state, event, now_ms, out.actions, change, counting, fire);
  return out;
}

RuleList::RuleList(std::vector<live_actions::Rule> rules)
    : rules_(std::move(rules)), ranks_(live_actions::firing_ranks(rules_)) {
  // Holds where each rule's plans start, plus one closing entry: rules with 2, 0 and 3 actions
  // give 0, 2, 2, 5.
  first_action_.reserve(rules_.size() + 1);
  for (const live_actions::Rule& rule : rules_) {
    first_action_.push_back(static_cast<std::uint32_t>(actions_.size()));
    for (const live_actions::Action& action : rule.actions) {
      ActionPlan& plan = actions_.emplace_back();
      plan.action_key = action.action_key;
      // Points into rules_, so that vector must not be altered after this. Moving a std::vector
      // keeps its elements in place, so the pointer survives that.
      plan.params = &action.params;
      plan.own_map = action.params.size() > ActionParams::kMaxFilled;
      std::size_t index = 0;
      for (const auto& [name, param] : action.params) {
        if (const std::string* text = param.text(); text != nullptr && !plan.own_map) {
          live_actions::TemplateText read(*text);
          // A text without variables is still listed when it is over the limit in bytes, since it
          // may need cutting.
          if (read.has_variable() || text->size() > kMaxRenderedParamChars) {
            plan.filled.push_back(FilledText{index, std::move(read)});
          }
        }
        // Counts parameters of every type, not just texts, because the index is a position in the
        // whole map.
        ++index;
      }
    }
  }
  // The closing entry lets actions_of read at + 1 for the last rule as well.
  first_action_.push_back(static_cast<std::uint32_t>(actions_.size()));
}

std::span<const RuleList::ActionPlan> RuleList::actions_of(const live_actions::Rule& rule) const {
  // `rule` must be an element of rules_ itself: its position comes from its address, so a copy
  // would give a meaningless index.
  const auto at = static_cast<std::size_t>(&rule - rules_.data());
  return std::span<const ActionPlan>(actions_).subspan(first_action_[at], first_action_[at + 1] - first_action_[at]);
}

RulesByKind rules_by_kind(std::vector<live_actions::Rule> rules) {
  RulesByKind out;
  for (live_actions::Rule& rule : rules) {
    // Disabled rules are dropped here, so the lists built from the result never hold them.
    if (!rule.enabled) continue;
    out[static_cast<std::size_t>(live_actions::event_kind_of(rule.trigger.type()))].push_back(std::move(rule));
  }
  // In id order the like counting finds each rule's counter next to the last one.
  for (auto& listed : out) {
    std::ranges::stable_sort(listed, {}, &live_actions::Rule::rule_id);
  }
  return out;
}

GameRules::GameRules(std::vector<live_actions::Rule> rules) {
  RulesByKind by_kind = rules_by_kind(std::move(rules));
  const auto& gifts = by_kind[static_cast<std::size_t>(EventKind::Gift)];
  std::map<std::string, std::vector<live_actions::Rule>, std::less<>> by_gift_id;
  std::size_t any_gift_rules = 0;
  for (const live_actions::Rule& rule : gifts) {
    if (const auto* named = std::get_if<live_actions::GiftTrigger>(&rule.trigger.kind)) {
      // Only collects the distinct ids; a second rule for the same gift changes nothing.
      by_gift_id.try_emplace(named->gift_id);
    } else {
      ++any_gift_rules;
    }
  }
  // Every id's list repeats the any_gift rules: when that would hold more than a few copies of the
  // kind's list, a gift event runs the whole list instead.
  indexed_ = any_gift_rules * (by_gift_id.size() + 1) <= kMaxRepeatedGiftRules * (gifts.size() + 1);
  // With 3 any_gift rules and 4 ids of one rule each, the lists would hold 3 * 5 = 15 repeated
  // entries, compared with kMaxRepeatedGiftRules * 8.
  if (indexed_) {
    std::vector<live_actions::Rule> any_gift;
    for (const live_actions::Rule& rule : gifts) {
      if (const auto* named = std::get_if<live_actions::GiftTrigger>(&rule.trigger.kind)) {
        by_gift_id.find(named->gift_id)->second.push_back(rule);
        continue;
      }
      any_gift.push_back(rule);
      // Adding in the order of `gifts` keeps each id's list sorted by rule id, with named and
      // any_gift rules interleaved.
      for (auto& [gift_id, listed] : by_gift_id) listed.push_back(rule);
    }
    for (auto& [gift_id, listed] : by_gift_id) by_gift_id_.emplace(gift_id, RuleList(std::move(listed)));
    any_gift_ = RuleList(std::move(any_gift));
  }
  // Has to come last, because `gifts` refers into by_kind and this moves its lists out. The full
  // gift list is kept even when indexed, for gift events that carry no gift.
  for (std::size_t kind = 0; kind < by_kind.size(); ++kind) by_kind_[kind] = RuleList(std::move(by_kind[kind]));
}

const RuleList& GameRules::reached_by(const live_actions::RuleEvent& event) const {
  if (indexed_ && event.kind == EventKind::Gift && event.gift) {
    const auto found = by_gift_id_.find(event.gift->gift_id);
    // An id no rule names can still fire the any_gift rules, so it gets that list rather than an
    // empty one.
    return found == by_gift_id_.end() ? any_gift_ : found->second;
  }
  return by_kind_[static_cast<std::size_t>(event.kind)];
}

Evaluation evaluate_rules(const std::vector<live_actions::Rule>& rules, const EngineState& state, const Event& event,
                          std::int64_t now_ms) {
  // The state is copied first and the rules run on the copy, so the caller's state stays as it
  // was.
  Evaluation out{{}, state};
  out.actions = apply_rules(rules, out.state, rule_event_of(event), now_ms).actions;
  return out;
}

}  // namespace qv::local_api
