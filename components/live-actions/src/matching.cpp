// qv/live_actions/matching.cpp - trigger tests, like totals, rule cooldowns and firing order.
#include "qv/live_actions/matching.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "qv/text/unicode.hpp"
#include "saturating.hpp"

namespace qv::live_actions {
namespace {

constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

std::uint64_t gift_diamonds(const RuleEvent& event) noexcept {
  return std::min(saturating_mul(gift_count(event), event.gift->diamonds_unit), kMaxSigned);
}

bool gift_reaches(const RuleEvent& event, std::uint64_t min_count, std::uint64_t min_diamonds) {
  return gift_count(event) >= min_count && gift_diamonds(event) >= min_diamonds;
}

// The comment as the matcher compares it, computed at most once per event.
class CommentView {
 public:
  explicit CommentView(const RuleEvent& event) {
    if (event.kind == EventKind::Comment && event.comment) trimmed_ = text::trim(*event.comment);
  }
  [[nodiscard]] bool present() const noexcept { return trimmed_.has_value(); }
  [[nodiscard]] std::string_view as_written() const noexcept { return *trimmed_; }
  [[nodiscard]] std::string_view lowered() {
    if (!lowered_) lowered_ = text::to_lower_simple(*trimmed_);
    return *lowered_;
  }

 private:
  std::optional<std::string_view> trimmed_;
  std::optional<std::string> lowered_;
};

bool comment_matches(const CommentTrigger& trigger, CommentView& comment) {
  if (!comment.present()) return false;
  std::string lowered_rule;
  std::string_view needle = trigger.text;
  std::string_view haystack = comment.as_written();
  if (!trigger.case_sensitive) {
    lowered_rule = text::to_lower_simple(trigger.text);
    needle = lowered_rule;
    haystack = comment.lowered();
  }
  switch (trigger.match) {
    case CommentMatch::Exact: return haystack == needle;
    case CommentMatch::Contains: return haystack.find(needle) != std::string_view::npos;
    case CommentMatch::StartsWith: return haystack.starts_with(needle);
  }
  return false;
}

// The pure matcher's like totals: read from the given totals (the event's live found once per
// match), each new total listed in the outcome.
class ListedTotals {
 public:
  ListedTotals(const LikeTotals& totals, const std::string& live_id, std::vector<LikeTotalUpdate>& updates)
      : updates_(updates) {
    if (const auto live = totals.find(live_id); live != totals.end()) live_ = &live->second;
  }
  [[nodiscard]] std::uint64_t old_total(const Rule& rule) const {
    if (live_ == nullptr) return 0;
    const auto found = live_->find(rule.rule_id);
    return found == live_->end() ? 0 : found->second;
  }
  void keep(const Rule& rule, std::uint64_t total) { updates_.push_back({rule.rule_id, total}); }

 private:
  const LikeTotals::mapped_type* live_ = nullptr;
  std::vector<LikeTotalUpdate>& updates_;
};

// a % b, with the much shorter 32-bit division when both fit in 32 bits (like totals and steps do).
std::uint64_t remainder(std::uint64_t a, std::uint64_t b) noexcept {
  if ((a | b) <= kMaxU32) return static_cast<std::uint32_t>(a) % static_cast<std::uint32_t>(b);
  return a % b;
}

// The units a likes_every_n rule is worth for this like event, keeping its new total.
template <class Totals>
std::uint64_t like_units(const Rule& rule, std::uint64_t n, const RuleEvent& event, Totals& totals) {
  const std::uint64_t step = std::min(n, kMaxSigned);
  const std::uint64_t count = std::min(event.like->count, kMaxSigned);
  std::uint64_t old_total = 0;
  std::uint64_t new_total = count;
  if (!event.test) {
    old_total = std::min(totals.old_total(rule), kMaxSigned);
    new_total = std::min(saturating_add(old_total, count), kMaxSigned);
    totals.keep(rule, new_total);
  }
  // The multiples of `step` passed going from old_total to new_total, with one division when the
  // likes stay short of the next multiple (most events).
  const std::uint64_t into_step = remainder(old_total, step);
  const std::uint64_t added = new_total - old_total;
  if (added < step - into_step) return 0;
  return std::min((into_step + added) / step, kMaxU32);
}

// The match units of a rule's trigger for the event; 0 when the trigger does not match.
template <class Totals>
std::uint64_t trigger_units(const Rule& rule, const RuleEvent& event, CommentView& comment, Totals& totals) {
  const auto& kind = rule.trigger.kind;
  const bool is_gift = event.kind == EventKind::Gift && event.gift.has_value();
  if (const auto* gift = std::get_if<GiftTrigger>(&kind)) {
    return is_gift && event.gift->gift_id == gift->gift_id && gift_reaches(event, gift->min_count, gift->min_diamonds)
               ? 1
               : 0;
  }
  if (const auto* any = std::get_if<AnyGiftTrigger>(&kind)) {
    return is_gift && gift_reaches(event, any->min_count, any->min_diamonds) ? 1 : 0;
  }
  if (const auto* text = std::get_if<CommentTrigger>(&kind)) return comment_matches(*text, comment) ? 1 : 0;
  if (const auto* likes = std::get_if<LikesEveryNTrigger>(&kind)) {
    if (event.kind != EventKind::Like || !event.like || likes->n == 0) return 0;
    return like_units(rule, likes->n, event, totals);
  }
  switch (rule.trigger.type()) {
    case TriggerType::Follow: return event.kind == EventKind::Follow ? 1 : 0;
    case TriggerType::Share: return event.kind == EventKind::Share ? 1 : 0;
    case TriggerType::Subscribe: return event.kind == EventKind::Subscribe ? 1 : 0;
    case TriggerType::Join: return event.kind == EventKind::Join ? 1 : 0;
    default: return 0;
  }
}

bool cooling(const Rule& rule, const RuleCooldowns& cooldowns, std::int64_t now_ms) {
  const auto last = cooldowns.find(rule.rule_id);
  return last != cooldowns.end() && saturating_sub(now_ms, last->second) < std::int64_t{rule.cooldown_seconds} * 1000;
}

}  // namespace

std::vector<Action> filled_actions(const Rule& rule, const TemplateValues& values) {
  std::vector<Action> out;
  out.reserve(rule.actions.size());
  for (const Action& action : rule.actions) {
    Action filled{action.action_key, action.params};
    for (auto& [name, param] : filled.params) {
      if (const std::string* text = param.text()) param.value = fill_template(*text, values);
    }
    out.push_back(std::move(filled));
  }
  return out;
}

std::uint64_t gift_count(const RuleEvent& event) noexcept {
  if (!event.gift) return 0;
  return event.gift->streak ? event.gift->streak->total : event.gift->count;
}

TemplateValues template_values(const RuleEvent& event) {
  TemplateValues values;
  if (event.user) {
    values.nickname = event.user->nickname;
    values.unique_id = event.user->unique_id;
  }
  if (event.gift) {
    values.gift_name = event.gift->name;
    values.gift_count = std::to_string(gift_count(event));
    values.diamonds = std::to_string(gift_diamonds(event));
  }
  if (event.comment) values.comment = *event.comment;
  if (event.like) values.likes = std::to_string(event.like->total);
  return values;
}

namespace {

// Firing order of two rules of one list: priority descending, then rule id; rules sharing an id
// and a priority keep their order in the list.
bool fires_before(const Rule* a, const Rule* b) {
  if (a->priority != b->priority) return a->priority > b->priority;
  if (const int order = a->rule_id.compare(b->rule_id); order != 0) return order < 0;
  return a < b;
}

// The matching rules in `matches` (given empty), without actions, in list order when `ordered` is
// false, else in firing order.
template <class Totals>
void match_into(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns, Totals& totals, const RuleEvent& event,
                std::int64_t now_ms, std::vector<RuleMatch>& matches, bool ordered) {
  if (event.kind == EventKind::Viewers) return;
  CommentView comment(event);
  for (const Rule& rule : rules) {
    if (!rule.enabled) continue;
    const std::uint64_t units = trigger_units(rule, event, comment, totals);
    if (units == 0) continue;
    const bool has_cooldown = rule.cooldown_seconds > 0 && !event.test;
    if (has_cooldown && cooling(rule, cooldowns, now_ms)) continue;
    matches.push_back(RuleMatch{&rule, units, {}, has_cooldown});
  }
  if (!ordered) return;
  std::sort(matches.begin(), matches.end(),
            [](const RuleMatch& a, const RuleMatch& b) { return fires_before(a.rule, b.rule); });
}

}  // namespace

MatchOutcome match_rules(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns,
                         const LikeTotals& like_totals, const RuleEvent& event, std::int64_t now_ms) {
  MatchOutcome out;
  ListedTotals totals(like_totals, event.live_id, out.like_totals);
  match_into(rules, cooldowns, totals, event, now_ms, out.matches, true);
  if (out.matches.empty()) return out;
  const TemplateValues values = template_values(event);
  for (RuleMatch& match : out.matches) match.actions = filled_actions(*match.rule, values);
  return out;
}

// The counting matcher's like totals: each rule's counter found (or made) once, under the event's
// live made at the first rule that counts; the new totals are written when every rule has read
// its old one, so that rules sharing an id all count from the stored total. Each search starts
// after the last counter found: rules listed in id order find theirs at once.
class CountingMatch::Totals {
 public:
  Totals(LikeTotals& totals, const std::string& live_id, CountingMatch& counting)
      : totals_(totals), live_id_(live_id), counting_(counting) {}
  [[nodiscard]] std::uint64_t old_total(const Rule& rule) {
    if (live_ == nullptr) {
      const auto live = totals_.try_emplace(live_id_).first;
      live_ = &live->second;
      next_ = live_->begin();
      counting_.live_id_ = &live->first;
    }
    auto slot = next_;
    fresh_ = false;
    if (slot == live_->end() || slot->first != rule.rule_id) {
      const std::size_t held = live_->size();
      slot = live_->try_emplace(next_, rule.rule_id, 0);
      fresh_ = live_->size() != held;
    }
    next_ = std::next(slot);
    slot_ = &*slot;
    return slot->second;
  }
  void keep(const Rule&, std::uint64_t total) { counting_.kept_.push_back(Kept{slot_, total, fresh_}); }

 private:
  LikeTotals& totals_;
  const std::string& live_id_;
  CountingMatch& counting_;
  LikeTotals::mapped_type* live_ = nullptr;
  LikeTotals::mapped_type::iterator next_;
  LikeTotals::mapped_type::value_type* slot_ = nullptr;
  bool fresh_ = false;
};

void match_counting(const std::vector<Rule>& rules, const RuleCooldowns& cooldowns, LikeTotals& like_totals,
                    const RuleEvent& event, std::int64_t now_ms, CountingMatch& out,
                    std::span<const std::uint32_t> firing_rank) {
  out.matches_.clear();
  out.live_id_ = nullptr;
  out.kept_.clear();
  out.changed_.clear();
  CountingMatch::Totals totals(like_totals, event.live_id, out);
  match_into(rules, cooldowns, totals, event, now_ms, out.matches_, firing_rank.empty());
  if (!firing_rank.empty()) out.order_by_rank(rules.data(), firing_rank);
  for (const CountingMatch::Kept& kept : out.kept_) {
    // A counter made by this match is a change even at 0; a second rule of the same id finds the
    // total the first one wrote and changes nothing more.
    if (!kept.fresh && kept.slot->second == kept.total) continue;
    kept.slot->second = kept.total;
    out.changed_.push_back(&kept.slot->first);
  }
}

std::vector<std::uint32_t> firing_ranks(const std::vector<Rule>& rules) {
  std::vector<const Rule*> order;
  order.reserve(rules.size());
  for (const Rule& rule : rules) order.push_back(&rule);
  std::ranges::sort(order, fires_before);
  std::vector<std::uint32_t> ranks(rules.size());
  for (std::size_t place = 0; place < order.size(); ++place) {
    ranks[static_cast<std::size_t>(order[place] - rules.data())] = static_cast<std::uint32_t>(place);
  }
  return ranks;
}

void CountingMatch::order_by_rank(const Rule* first, std::span<const std::uint32_t> firing_rank) {
  // Each match's rank and place, sorted as one number: a few words move instead of the matches.
  keys_.clear();
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    keys_.push_back(std::uint64_t{firing_rank[static_cast<std::size_t>(matches_[i].rule - first)]} << 32U | i);
  }
  if (std::ranges::is_sorted(keys_)) return;
  std::ranges::sort(keys_);
  ordered_.clear();
  for (const std::uint64_t key : keys_) ordered_.push_back(std::move(matches_[key & 0xffff'ffffU]));
  matches_.swap(ordered_);
}

EventKind event_kind_of(TriggerType type) noexcept {
  switch (type) {
    case TriggerType::Gift:
    case TriggerType::AnyGift: return EventKind::Gift;
    case TriggerType::Comment: return EventKind::Comment;
    case TriggerType::LikesEveryN: return EventKind::Like;
    case TriggerType::Follow: return EventKind::Follow;
    case TriggerType::Share: return EventKind::Share;
    case TriggerType::Subscribe: return EventKind::Subscribe;
    case TriggerType::Join: return EventKind::Join;
  }
  return EventKind::Viewers;
}

void apply_like_totals(LikeTotals& like_totals, const std::string& live_id,
                       const std::vector<LikeTotalUpdate>& updates) {
  if (updates.empty()) return;
  auto& rules = like_totals[live_id];
  for (const LikeTotalUpdate& update : updates) rules[update.rule_id] = update.total;
}

}  // namespace qv::live_actions
