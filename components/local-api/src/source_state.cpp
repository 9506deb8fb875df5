// local_api/source_state.cpp - a source's state, one event applied to it, its reset and timer time.
#include "qv/local_api/source_state.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "overloaded.hpp"
#include "saturating.hpp"

namespace qv::local_api {
namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Linear search, so it suits the short lists it is given here: the event types of a source or of a
// snipe rule.
bool contains(const std::vector<EventCode>& codes, EventCode code) {
  return std::ranges::find(codes, code) != codes.end();
}

// The whole text, or its first word, equals a non-empty entry.
bool text_matches(std::string_view text, std::string_view entry) {
  // An empty entry has to be refused here, because text that is empty or starts with a space has
  // an empty first word and would otherwise match it. With entry "red", both "red" and "red
  // please" match; an entry that itself contains a space can match only as the whole text.
  if (entry.empty()) return false;
  if (text == entry) return true;
  return text.substr(0, text.find(' ')) == entry;
}

// Conditions exist for comments and gifts; other event types pass. An absent list means no
// restriction, while a list that is present but empty lets nothing through.
bool filter_passes(const EventFilter& where, const OpEvent& event) {
  switch (event.type) {
    case EventCode::Comment:
      return !where.text_any ||
             std::ranges::any_of(*where.text_any, [&](const std::string& entry) { return text_matches(event.text, entry); });
    case EventCode::Gift:
      if (where.gift_ids && std::ranges::find(*where.gift_ids, event.gift_id) == where.gift_ids->end()) return false;
      return where.min_diamonds == 0 || event.diamonds_total >= where.min_diamonds;
    default:
      return true;
  }
}

// The number an event contributes to a sum or a board. The return after the switch covers a value
// outside the enum, which then adds nothing.
std::uint64_t amount(ValueKind kind, const OpEvent& event) {
  switch (kind) {
    case ValueKind::One:
      return 1;
    case ValueKind::GiftDiamondsTotal:
      return event.diamonds_total;
    case ValueKind::GiftCount:
    case ValueKind::LikeCount:
    case ValueKind::LikeTotalMax:
      return event.count;
  }
  return 0;
}

bool apply_sum(state::Sum& sum, const op::Sum& def, const OpEvent& event) {
  // The change is judged on the shown value, not on the stored one. For LikeTotalMax, sum.value
  // can grow while the larger running total hides it, and that must report no change.
  const std::uint64_t before = shown_sum(sum, def.value);
  sum.value = sat_add(sum.value, amount(def.value, event));
  if (def.value == ValueKind::LikeTotalMax) sum.total_max = std::max(sum.total_max, event.like_total);
  return shown_sum(sum, def.value) != before;
}

bool apply_unique(state::Unique& unique, const OpEvent& event) {
  // Once the set is full, new users are ignored, so the count stops at kMaxSourceUsers. For a
  // known user, insert reports false and nothing changes.
  if (event.user->user_id.empty() || unique.users.size() >= kMaxSourceUsers) return false;
  return unique.users.insert(event.user->user_id).second;
}

// Keeps two structures in step: entries by user id, and ranking ordered by total and sequence
// number, whose values point at the keys inside entries. Any change to an entry's total or seq
// must remove its ranking key first and add the new one afterwards, or the lookup by old key fails
// and a stale row remains.
bool apply_board(state::Board& board, const op::Board& def, const OpEvent& event) {
  const std::uint64_t add = amount(def.value, event);
  const std::string& user_id = event.user->user_id;
  if (add == 0 || user_id.empty()) return false;
  ++board.seq_counter;
  auto found = board.entries.find(user_id);
  if (found == board.entries.end()) {
    if (board.entries.size() >= kMaxSourceUsers) {
      // A full board makes room for a newcomer by dropping the lowest-ranked person, even if the
      // newcomer's amount is smaller. That person's total also leaves grand_total, which therefore
      // covers the people still on the board.
      const auto lowest = board.ranking.begin();
      board.grand_total = sat_sub(board.grand_total, lowest->first.total);
      // Copied because the pointer lives in the ranking node erased next, and the string it points
      // to is destroyed with the entry.
      const std::string evicted = *lowest->second;
      board.ranking.erase(lowest);
      board.entries.erase(evicted);
    }
    found = board.entries.emplace(user_id, state::BoardEntry{}).first;
  } else {
    // Must use the old total and seq, before they are updated below. A person at 30 who adds 20
    // loses the key with 30 here and gets one with 50.
    board.ranking.erase(state::RankKey{found->second.total, found->second.seq});
  }
  state::BoardEntry& entry = found->second;
  entry.user = event.user;
  entry.total = sat_add(entry.total, add);
  entry.seq = board.seq_counter;
  board.ranking.emplace(state::RankKey{entry.total, entry.seq}, &found->first);
  board.grand_total = sat_add(board.grand_total, add);
  return true;
}

bool apply_gauge(state::Gauge& gauge, const OpEvent& event) {
  gauge.current = event.viewers;
  gauge.max = std::max(gauge.max, gauge.current);
  // An event without this figure leaves the last known one in place.
  if (event.total_unique) gauge.total_unique = event.total_unique;
  // Drops the oldest point first, so the series stays within kMaxGaugePoints.
  if (gauge.series.size() >= kMaxGaugePoints) gauge.series.pop_front();
  gauge.series.emplace_back(event.at_ms, gauge.current);
  return true;
}

bool apply_last(state::Last& last, const op::Last& def, const OpEvent& event) {
  // Likes from one user in quick succession are folded into the newest item, provided nothing else
  // has come in between. The item's time moves forward with each merge, so the window is measured
  // from the latest like and a steady stream stays one item.
  if (event.type == EventCode::Like && !last.items.empty()) {
    state::LastItem& newest = last.items.front();
    if (newest.event.type == EventCode::Like && newest.event.user->user_id == event.user->user_id &&
        sat_sub(event.at_ms, newest.event.at_ms) < kLikeMergeMs) {
      newest.count = sat_add(newest.count, event.count);
      newest.event.at_ms = event.at_ms;
      return true;
    }
  }
  state::LastItem item{event, 0, event.count, event.diamonds_total, event.streak_ended};
  if (event.type == EventCode::Gift && !event.streak_id.empty()) {
    // When the table is full and the streak is new, all running totals are dropped at once. A
    // streak already in the list then counts again from its next event.
    if (last.streaks.size() >= kMaxStreaks && !last.streaks.contains(event.streak_id)) last.streaks.clear();
    // Totals are kept apart from the items, so a streak whose item has been pushed off the list
    // returns with its full count. Events of 5 and then 3 gifts give 8, whether the old item is
    // still there or a new one is made.
    auto& [count, diamonds] = last.streaks[event.streak_id];
    count = sat_add(count, event.count);
    diamonds = sat_add(diamonds, event.diamonds_total);
    const auto same = std::ranges::find_if(last.items, [&](const state::LastItem& i) {
      return i.event.type == EventCode::Gift && i.event.streak_id == event.streak_id;
    });
    if (same != last.items.end()) {
      // The item is updated where it stands: it keeps its id and position and is not moved to the
      // front.
      same->count = count;
      same->diamonds = diamonds;
      same->ended = event.streak_ended;
      same->event.at_ms = event.at_ms;
      return true;
    }
    item.count = count;
    item.diamonds = diamonds;
  }
  // Ids grow with each new item and the counter survives a reset, so an id is not used again for a
  // later item.
  item.id = ++last.item_counter;
  last.items.push_front(std::move(item));
  while (last.items.size() > def.n) last.items.pop_back();
  return true;
}

bool apply_tally(state::Tally& tally, const op::Tally& def, const OpEvent& event) {
  // The counters get their size on the first event that arrives; until then votes may be empty,
  // which tally_view allows for.
  if (tally.votes.size() != def.options.size()) tally.votes.assign(def.options.size(), 0);
  const std::string_view word = std::string_view(event.text).substr(0, event.text.find(' '));
  const std::string& user_id = event.user->user_id;
  std::size_t choice = 0;
  std::uint64_t number = 0;
  const bool digits = !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
  const auto parsed = std::from_chars(word.data(), word.data() + word.size(), number);
  // A first word made of digits is a vote by position, counted from 1: with three options, "2
  // please" selects index 1. A number out of range, such as 7, is refused at once, even if an
  // option has that text. A number too large for 64 bits fails to parse and is compared with the
  // option texts instead.
  if (digits && parsed.ec == std::errc() && parsed.ptr == word.data() + word.size()) {
    if (number == 0 || number > def.options.size() || user_id.empty()) return false;
    choice = static_cast<std::size_t>(number - 1);
  } else {
    const auto found = std::ranges::find_if(def.options, [&](const std::string& o) { return text_matches(event.text, o); });
    if (found == def.options.end() || user_id.empty()) return false;
    choice = static_cast<std::size_t>(found - def.options.begin());
  }
  const auto voter = tally.voters.find(user_id);
  if (voter != tally.voters.end()) {
    // Repeating the same choice is no change, even where changing a vote is allowed.
    if (!def.change_vote || voter->second == choice) return false;
    // A changed vote moves from one option to the other, so the sum of the votes still matches the
    // number of voters.
    tally.votes[voter->second] = sat_sub(tally.votes[voter->second], std::uint64_t{1});
    tally.votes[choice] = sat_add(tally.votes[choice], std::uint64_t{1});
    voter->second = choice;
    return true;
  }
  // This limit stops new voters only; those already recorded were handled above and can still
  // change their vote.
  if (tally.voters.size() >= kMaxSourceUsers) return false;
  tally.votes[choice] = sat_add(tally.votes[choice], std::uint64_t{1});
  tally.voters.emplace(user_id, choice);
  return true;
}

bool apply_timer(state::Timer& timer, const op::Timer& def, const EventFilter& where, const OpEvent& event,
                 std::int64_t now_ms) {
  const bool passes = filter_passes(where, event);
  // Expiry is checked before anything is added, so an event that arrives at or after the end
  // cannot revive the timer. It returns true because the state has just changed to Ended, whether
  // or not the event passes the filter.
  if (settle_timer(timer, now_ms)) return true;
  if (timer.status != TimedStatus::Running || !passes) return false;
  const std::int64_t ends_before = timer.ends_at_ms;
  std::int64_t delta = 0;
  // Several rules may match one event; their times are summed and applied in one step.
  for (std::size_t i = 0; i < def.add.size(); ++i) {
    const AddRule& rule = def.add[i];
    if (rule.on != event.type) continue;
    std::uint64_t units = 1;
    if (rule.per == AddPer::Diamond) {
      units = event.diamonds_total;
    } else if (rule.per == AddPer::Unit) {
      const bool counted = event.type == EventCode::Gift || event.type == EventCode::Like;
      // Units left over from earlier events are carried for each rule. With every = 100, 60 likes
      // give no time and leave 60; 70 more make 130, which gives one unit and leaves 30. Events
      // other than gifts and likes count as one. rule.every must not be zero, as it divides here.
      const std::uint64_t v = sat_add(timer.units[i], counted ? event.count : std::uint64_t{1});
      timer.units[i] = v % rule.every;
      units = v / rule.every;
    }
    // Limited before the cast, since a larger unsigned value would turn negative as a signed one.
    const auto capped = static_cast<std::int64_t>(std::min<std::uint64_t>(units, kI64Max));
    delta = sat_add(delta, sat_mul(rule.seconds_ms, capped));
  }
  if (delta != 0) timer_add(timer, def.max_ms, delta, now_ms, true);
  // Runs after the rules, so it looks at the time left including what they added. This extension
  // is not clamped and may pass max_ms: with last_ms 10000, add_ms 5000 and 8000 left, 13000
  // remain.
  if (def.snipe && contains(def.snipe->on, event.type) && timer.status == TimedStatus::Running &&
      now_ms < timer.ends_at_ms && sat_sub(timer.ends_at_ms, now_ms) <= def.snipe->last_ms) {
    timer_add(timer, def.max_ms, def.snipe->add_ms, now_ms, false);
  }
  // A change in carried units alone is not reported, because the end time stays the same.
  return timer.ends_at_ms != ends_before || timer.status != TimedStatus::Running;
}

// The per-user gates of step 3 and 4: false when the event does not count.
bool admit_user(SourceState& source, const OpEvent& event) {
  const std::string& user_id = event.user->user_id;
  if (source.def.per_user == PerUser::Once) {
    // Without a user id, a once-per-user source cannot tell people apart, so the event is refused.
    if (user_id.empty() || source.once.contains(user_id)) return false;
    // When the set is full, the event still counts but the user is not remembered.
    if (source.once.size() < kMaxSourceUsers) source.once.insert(user_id);
  }
  if (user_id.empty() || source.def.cooldown_ms == 0) return true;
  const auto found = source.cooldown.find(user_id);
  // Measured in event time, not in the caller's clock. A refused event does not update the stored
  // time, so repeated attempts do not prolong the wait.
  if (found != source.cooldown.end() &&
      sat_sub(event.at_ms, found->second) < static_cast<std::int64_t>(source.def.cooldown_ms)) {
    return false;
  }
  // Makes room by forgetting the older half, found on a copy because nth_element reorders its
  // input. Entries equal to the median go too: times 1, 2, 3, 4 have median 3 here, so only 4
  // stays. Forgotten users may count again before their cooldown is over.
  if (source.cooldown.size() >= kMaxSourceUsers) {
    std::vector<std::int64_t> times;
    times.reserve(source.cooldown.size());
    for (const auto& entry : source.cooldown) times.push_back(entry.second);
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::ranges::nth_element(times, middle);
    const std::int64_t median = *middle;
    std::erase_if(source.cooldown, [median](const auto& entry) { return entry.second <= median; });
  }
  source.cooldown[user_id] = event.at_ms;
  return true;
}

// Pairs each kind of definition with its state. The std::get calls on def.op elsewhere rely on
// this pairing and would throw if the two variants held different kinds.
OpState initial_state(const SourceDef& def) {
  return std::visit(Overloaded{
                        [](const op::Sum&) -> OpState { return state::Sum{}; },
                        [](const op::Unique&) -> OpState { return state::Unique{}; },
                        [](const op::Board&) -> OpState { return state::Board{}; },
                        [](const op::Gauge&) -> OpState { return state::Gauge{}; },
                        [](const op::Last&) -> OpState { return state::Last{}; },
                        [](const op::Tally&) -> OpState { return state::Tally{}; },
                        [](const op::Timer&) -> OpState { return state::Timer{}; },
                        [](const op::Gate&) -> OpState { return state::Gate{}; },
                    },
                    def.op);
}

}  // namespace

SourceState new_source_state(SourceDef def) {
  // Built before def is moved into the result, because it reads def.op.
  OpState op = initial_state(def);
  return SourceState{std::move(def), {}, {}, std::move(op)};
}

// Returns true when the event changed the source. The order of the checks matters: admit_user
// records the user, so it runs only for events that pass the type and text or gift filter, and a
// filtered event uses up neither the user's one turn nor the cooldown.
bool update_source(SourceState& source, const OpEvent& event, std::int64_t now_ms) {
  // Timers skip the list of event types and the user gates. Each rule names its own type, and any
  // event must be able to end a timer whose time has run out.
  if (auto* timer = std::get_if<state::Timer>(&source.op)) {
    return apply_timer(*timer, std::get<op::Timer>(source.def.op), source.def.where, event, now_ms);
  }
  if (std::holds_alternative<state::Gate>(source.op)) return false;
  if (!contains(source.def.on, event.type) || !filter_passes(source.def.where, event)) return false;
  if (!admit_user(source, event)) return false;
  const SourceDef& def = source.def;
  return std::visit(Overloaded{
                        [&](state::Sum& s) { return apply_sum(s, std::get<op::Sum>(def.op), event); },
                        [&](state::Unique& s) { return apply_unique(s, event); },
                        [&](state::Board& s) { return apply_board(s, std::get<op::Board>(def.op), event); },
                        [&](state::Gauge& s) { return apply_gauge(s, event); },
                        [&](state::Last& s) { return apply_last(s, std::get<op::Last>(def.op), event); },
                        [&](state::Tally& s) { return apply_tally(s, std::get<op::Tally>(def.op), event); },
                        [](state::Timer&) { return false; },
                        [](state::Gate&) { return false; },
                    },
                    source.op);
}

void reset_source(SourceState& source) {
  source.once.clear();
  source.cooldown.clear();
  std::visit(Overloaded{
                 [](state::Sum& s) {
                   s.value = 0;
                   // The highest running total is kept and becomes the new zero point. If it stood
                   // at 50, the source shows 0 after the reset, and a later total of 58 shows at
                   // least 8.
                   s.baseline = s.total_max;
                 },
                 [](state::Board& s) {
                   s.entries.clear();
                   s.ranking.clear();
                   s.grand_total = 0;
                 },
                 [](state::Last& s) {
                   s.items.clear();
                   s.streaks.clear();
                 },
                 [](state::Tally& s) {
                   // Zeroes the counters but keeps one per option.
                   std::ranges::fill(s.votes, 0);
                   s.voters.clear();
                 },
                 [&](auto& s) { s = std::decay_t<decltype(s)>{}; },
             },
             source.op);
}

// Takes the larger of the likes counted from events and the rise of the running total since the
// baseline, so likes missing from the events still show. Counted 20, total 50 and baseline 0 give
// 50.
std::uint64_t shown_sum(const state::Sum& sum, ValueKind kind) {
  if (kind != ValueKind::LikeTotalMax) return sum.value;
  return std::max(sum.value, sat_sub(sum.total_max, sum.baseline));
}

// Returns true only on the call that ends the timer; later calls find it no longer Running. The
// end instant itself counts as expired. Paused timers are left alone, since their time does not
// run.
bool settle_timer(state::Timer& timer, std::int64_t now_ms) {
  if (timer.status != TimedStatus::Running || now_ms < timer.ends_at_ms) return false;
  timer.status = TimedStatus::Ended;
  timer.remaining_ms = 0;
  return true;
}

// Adds to the time left, or takes from it when delta_ms is negative. An idle or ended timer is
// left unchanged, and one whose time has just run out is settled instead.
void timer_add(state::Timer& timer, std::int64_t max_ms, std::int64_t delta_ms, std::int64_t now_ms, bool clamp) {
  if (settle_timer(timer, now_ms)) return;
  std::int64_t current = 0;
  if (timer.status == TimedStatus::Paused) {
    current = timer.remaining_ms;
  } else if (timer.status == TimedStatus::Running) {
    current = sat_sub(timer.ends_at_ms, now_ms);
  } else {
    return;
  }
  // Time already above max_ms, for example from an unclamped extension, is not cut back. With
  // max_ms 60000 and 65000 left, adding 5000 leaves 65000.
  const std::int64_t cap = std::max(max_ms, current);
  std::int64_t next = std::max<std::int64_t>(sat_add(current, delta_ms), 0);
  if (clamp && max_ms > 0) next = std::min(next, cap);
  // Records what was really applied, not what was asked for: 50000 plus 20000 under a limit of
  // 60000 counts as 10000, and taking 5000 from 3000 counts as -3000.
  timer.added_ms = sat_add(timer.added_ms, sat_sub(next, current));
  if (timer.status == TimedStatus::Running) {
    timer.ends_at_ms = sat_add(now_ms, next);
    // Taking away all the time ends a running timer at once, while a paused one stays paused with
    // nothing left.
    if (next == 0) {
      timer.status = TimedStatus::Ended;
      timer.remaining_ms = 0;
    }
  } else {
    timer.remaining_ms = next;
  }
}

std::string_view status_name(TimedStatus status) noexcept {
  switch (status) {
    case TimedStatus::Idle:
      return "idle";
    case TimedStatus::Running:
      return "running";
    case TimedStatus::Paused:
      return "paused";
    case TimedStatus::Ended:
      return "ended";
  }
  return "idle";
}

}  // namespace qv::local_api
