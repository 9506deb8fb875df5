// local_api/source_view.cpp - the JSON view of one source that the overlay page shows.
#include <algorithm>

#include "qv/local_api/source_state.hpp"
#include "overloaded.hpp"
#include "saturating.hpp"

namespace qv::local_api {
namespace {

json::Value user_view(const OpUser& user) {
  return {{"avatar_url", user.avatar_url}, {"nickname", user.nickname}, {"unique_id", user.unique_id},
          {"user_id", user.user_id}};
}

// Walks ranking from its high end and stops after def.top rows. The people and total fields still
// cover everyone on the board, not just the rows listed.
json::Value board_view(const state::Board& board, const op::Board& def) {
  json::Value rows = json::Value::array();
  std::uint64_t rank = 0;
  for (auto it = board.ranking.rbegin(); it != board.ranking.rend() && rank < def.top; ++it) {
    // Every ranking pointer refers to a key in entries, so at() finds it as long as apply_board
    // keeps the two in step.
    const state::BoardEntry& entry = board.entries.at(*it->second);
    json::Value row = user_view(*entry.user);
    row["user_id"] = *it->second;
    row["rank"] = ++rank;
    row["value"] = entry.total;
    rows.push_back(std::move(row));
  }
  return {{"people", board.entries.size()}, {"top", std::move(rows)}, {"total", board.grand_total}};
}

// Items come out newest first, the order in which apply_last stores them. For a gift streak, count
// and diamonds are the totals of the streak so far, not those of its last event.
json::Value last_view(const state::Last& last) {
  json::Value items = json::Value::array();
  for (const state::LastItem& item : last.items) {
    json::Value view = {{"at_ms", item.event.at_ms}, {"count", item.count}, {"id", item.id},
                        {"type", event_name(item.event.type)}, {"user", user_view(*item.event.user)}};
    if (item.event.type == EventCode::Gift) {
      view["gift"] = {{"diamonds", item.diamonds}, {"ended", item.ended}, {"gift_id", item.event.gift_id},
                      {"image_url", item.event.image_url}, {"name", item.event.gift_name}};
    }
    if (item.event.type == EventCode::Subscribe) view["months"] = item.event.months;
    items.push_back(std::move(view));
  }
  return {{"items", std::move(items)}};
}

json::Value tally_view(const state::Tally& tally, const op::Tally& def) {
  json::Value votes = json::Value::array();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < def.options.size(); ++i) {
    // Before the first event, votes may still be empty; each option then shows 0, so the array has
    // one number per option from the start.
    const std::uint64_t count = i < tally.votes.size() ? tally.votes[i] : 0;
    total = sat_add(total, count);
    votes.push_back(count);
  }
  return {{"total", total}, {"voters", tally.voters.size()}, {"votes", std::move(votes)}};
}

json::Value timer_view(state::Timer& timer, std::int64_t now_ms) {
  // Nothing else here watches the clock, so a timer that ran out without a further event is ended
  // when it is viewed. This is why the timer is taken by non-const reference, and it must come
  // before the status is read.
  settle_timer(timer, now_ms);
  const bool running = timer.status == TimedStatus::Running;
  std::int64_t remaining = 0;
  if (timer.status == TimedStatus::Paused) remaining = timer.remaining_ms;
  // Remaining time is worked out from the fixed end time at each call. With the end at 90000 and
  // now at 75000, it is 15000. Idle and ended timers report 0.
  if (running) remaining = std::max<std::int64_t>(sat_sub(timer.ends_at_ms, now_ms), 0);
  // The end time is null unless the timer is running, because a paused timer has no fixed end; the
  // start time is null only while it is idle.
  return {{"added_ms", timer.added_ms},
          {"ends_at_ms", running ? json::Value(timer.ends_at_ms) : json::Value()},
          {"remaining_ms", remaining},
          {"started_at_ms", timer.status == TimedStatus::Idle ? json::Value() : json::Value(timer.started_at_ms)},
          {"state", status_name(timer.status)}};
}

json::Value gate_view(const state::Gate& gate) {
  // Open means Running only, so a paused gate shows as closed while its state still says paused.
  return {{"open", gate.status == TimedStatus::Running},
          {"started_at_ms", gate.status == TimedStatus::Idle ? json::Value() : json::Value(gate.started_at_ms)},
          {"state", status_name(gate.status)}};
}

}  // namespace

// Picks the view by the kind of state held. The source is not const because viewing a timer may
// end it, so the caller needs the same exclusive access as for an update.
json::Value source_view(SourceState& source, std::int64_t now_ms) {
  const SourceDef& def = source.def;
  return std::visit(
      Overloaded{
          [&](state::Sum& s) -> json::Value { return {{"value", shown_sum(s, std::get<op::Sum>(def.op).value)}}; },
          [](state::Unique& s) -> json::Value { return {{"value", s.users.size()}}; },
          [&](state::Board& s) { return board_view(s, std::get<op::Board>(def.op)); },
          [](state::Gauge& s) -> json::Value {
            json::Value series = json::Value::array();
            // Points run from oldest to newest, as apply_gauge appended them, each holding its
            // time and viewer count.
            for (const auto& [at_ms, viewers] : s.series) series.push_back({at_ms, viewers});
            // The unique field is null until an event has supplied that figure, which keeps
            // "unknown" distinct from 0.
            return {{"current", s.current}, {"max", s.max}, {"series", std::move(series)},
                    {"unique", s.total_unique ? json::Value(*s.total_unique) : json::Value()}};
          },
          [](state::Last& s) { return last_view(s); },
          [&](state::Tally& s) { return tally_view(s, std::get<op::Tally>(def.op)); },
          [&](state::Timer& s) { return timer_view(s, now_ms); },
          [](state::Gate& s) { return gate_view(s); },
      },
      source.op);
}

}  // namespace qv::local_api
