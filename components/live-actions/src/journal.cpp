// qv/live_actions/journal.cpp - journal entries, their lines and how a run's end closes them.
#include "qv/live_actions/journal.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

// Keeps a bounded list of activity entries, one per queued run or skipped rule, and tracks which
// changed since they were last collected. An entry starts queued or skipped, its action lines move
// on as the run reports progress, and close() settles the remaining lines and the final status.
// Runs are looked up by id through sequence numbers that stay valid as old entries drop off the
// front. Each change marks the run id, and take_changes() hands out the current state of the
// marked entries.
constexpr std::size_t kCommentLabelChars = 80;

// Queued and running are the two states a line can still leave; the others are final.
bool open_line(const ActivityAction& line) {
  return line.status == ActionStatus::Queued || line.status == ActionStatus::Running;
}

ActivityEntry entry_for(std::uint64_t id, const CompiledRule& rule, const EventSummary& event, ActionStatus status) {
  ActivityEntry entry;
  entry.run_id = id;
  entry.ts_ms = event.ts_ms;
  entry.rule_id = rule.rule_id;
  entry.rule_name = rule.name;
  entry.nickname = event.nickname;
  entry.trigger = event.trigger;
  entry.status = status;
  entry.test = event.test;
  // One line per label, in label order: the action index passed to the journal's methods is a
  // position in this list.
  for (const StepLabel& label : rule.labels) entry.actions.push_back({label.kind, label.text, status, {}, {}});
  return entry;
}

}  // namespace

std::string_view as_str(ActionStatus status) noexcept {
  switch (status) {
    case ActionStatus::Queued: return "queued";
    case ActionStatus::Running: return "running";
    case ActionStatus::Done: return "done";
    case ActionStatus::Skipped: return "skipped";
    case ActionStatus::Failed: return "failed";
    case ActionStatus::Cancelled: return "cancelled";
  }
  return "queued";
}

EventSummary summarize_event(const RuleEvent& event, std::uint64_t gift_units, std::int64_t now_ms) {
  EventSummary out;
  out.ts_ms = now_ms;
  out.test = event.test;
  if (event.user) {
    out.nickname = event.user->nickname;
    out.user_id = event.user->user_id;
  }
  out.trigger.kind = std::string(tiktok_decoder::as_str(event.kind));
  if (event.kind == EventKind::Gift && event.gift) {
    // A blank gift name falls back to the gift id, so the label still identifies the gift.
    const bool blank = text::trim(event.gift->name).empty();
    out.trigger.label = blank ? event.gift->gift_id : event.gift->name;
    // A gift event that added no new units still shows a count of 1.
    out.trigger.count = std::max<std::uint64_t>(gift_units, 1);
  } else if (event.kind == EventKind::Comment && event.comment) {
    out.trigger.label = std::string(text::truncate_scalars(*event.comment, kCommentLabelChars));
  } else if (event.kind == EventKind::Like && event.like) {
    out.trigger.label = fmt::format("{} me gusta", event.like->count);
    out.trigger.count = event.like->count;
  }
  return out;
}

ActivityEntry queued_entry(std::uint64_t run_id, const CompiledRule& rule, const EventSummary& event) {
  return entry_for(run_id, rule, event, ActionStatus::Queued);
}

// The detail is filled in only when a remaining time is given.
ActivityEntry skipped_entry(std::uint64_t id, const CompiledRule& rule, const EventSummary& event, SkipReason reason,
                            std::optional<std::uint64_t> remaining_ms) {
  ActivityEntry entry = entry_for(id, rule, event, ActionStatus::Skipped);
  entry.reason = std::string(journal_text(reason));
  if (remaining_ms) entry.detail = EntryDetail{remaining_ms, std::nullopt, std::nullopt};
  return entry;
}

void ActivityJournal::add(ActivityEntry entry) {
  const std::uint64_t run_id = entry.run_id;
  // The sequence number is the count of entries dropped so far, plus its starting value, plus the
  // position. With first_sequence_ at 5 and 3 entries held, the new one gets 8, found later at
  // index 8 - 5 = 3.
  sequence_of_.insert_or_assign(run_id, first_sequence_ + entries_.size());
  entries_.push_back(std::move(entry));
  if (entries_.size() > kMaxJournalEntries) {
    const auto dropped = sequence_of_.find(entries_.front().run_id);
    // If the id was added again, the map already points to the newer entry, and erasing it here
    // would make that one unreachable.
    if (dropped != sequence_of_.end() && dropped->second == first_sequence_) sequence_of_.erase(dropped);
    entries_.pop_front();
    ++first_sequence_;
  }
  mark_changed(run_id);
}

// Subtracting first_sequence_ turns the stored number back into a position. The pointer should not
// be kept past the next add(), which may drop the entry.
ActivityEntry* ActivityJournal::find_mutable(std::uint64_t run_id) {
  const auto found = sequence_of_.find(run_id);
  if (found == sequence_of_.end()) return nullptr;
  return &entries_[found->second - first_sequence_];
}

const ActivityEntry* ActivityJournal::find(std::uint64_t run_id) const {
  const auto found = sequence_of_.find(run_id);
  if (found == sequence_of_.end()) return nullptr;
  return &entries_[found->second - first_sequence_];
}

// The set filters repeats while the vector keeps the order of first change.
void ActivityJournal::mark_changed(std::uint64_t run_id) {
  if (changed_set_.insert(run_id).second) changed_.push_back(run_id);
}

// Gives null for an unknown run, an index out of range or a finished line, so late reports can't
// alter an outcome. The run is marked as changed here, before the caller writes, so callers must
// go on to change the line.
ActivityAction* ActivityJournal::changeable_line(std::uint64_t run_id, std::size_t action) {
  ActivityEntry* entry = find_mutable(run_id);
  if (entry == nullptr || action >= entry->actions.size() || !open_line(entry->actions[action])) return nullptr;
  mark_changed(run_id);
  return &entry->actions[action];
}

void ActivityJournal::entry_running(std::uint64_t run_id) {
  // Only a queued entry moves to running, so a late call can't reopen a closed one.
  if (ActivityEntry* entry = find_mutable(run_id); entry != nullptr && entry->status == ActionStatus::Queued) {
    entry->status = ActionStatus::Running;
    mark_changed(run_id);
  }
}

void ActivityJournal::action_running(std::uint64_t run_id, std::size_t action) {
  if (ActivityAction* line = changeable_line(run_id, action)) line->status = ActionStatus::Running;
}

void ActivityJournal::action_done(std::uint64_t run_id, std::size_t action) {
  if (ActivityAction* line = changeable_line(run_id, action)) line->status = ActionStatus::Done;
}

void ActivityJournal::action_skipped(std::uint64_t run_id, std::size_t action, SkipReason reason) {
  ActivityAction* line = changeable_line(run_id, action);
  if (line == nullptr) return;
  line->status = ActionStatus::Skipped;
  line->reason = std::string(journal_text(reason));
  // Can't be null, because changeable_line just found the same run.
  ActivityEntry& entry = *find_mutable(run_id);
  // The entry keeps the first reason given by its lines; later ones stay on their own line.
  if (!entry.reason) entry.reason = line->reason;
}

// The category doubles as the entry's reason if it has none yet, while the code stays on the line.
void ActivityJournal::action_failed(std::uint64_t run_id, std::size_t action, std::string_view category,
                                    std::string_view code) {
  ActivityAction* line = changeable_line(run_id, action);
  if (line == nullptr) return;
  line->status = ActionStatus::Failed;
  line->reason = std::string(category);
  line->code = std::string(code);
  ActivityEntry& entry = *find_mutable(run_id);
  if (!entry.reason) entry.reason = line->reason;
}

void ActivityJournal::action_cancelled(std::uint64_t run_id, std::size_t action) {
  if (ActivityAction* line = changeable_line(run_id, action)) line->status = ActionStatus::Cancelled;
}

void ActivityJournal::action_target_skipped(std::uint64_t run_id, std::size_t action, std::string expected,
                                            std::string found) {
  ActivityAction* line = changeable_line(run_id, action);
  if (line == nullptr) return;
  const std::string target(as_str(SkipReason::Target));
  line->status = ActionStatus::Skipped;
  line->reason = target;
  ActivityEntry& entry = *find_mutable(run_id);
  // The line is marked either way, but expected and found are stored only if the entry has no
  // other reason, so detail and reason describe the same problem. A second target skip replaces
  // the detail of the first.
  if (entry.reason && *entry.reason != target) return;
  entry.reason = target;
  entry.detail = EntryDetail{std::nullopt, std::move(expected), std::move(found)};
}

// Returns the final status, or nothing when the run is not in the journal.
std::optional<ActionStatus> ActivityJournal::close(std::uint64_t run_id, std::optional<SkipReason> reason) {
  ActivityEntry* entry = find_mutable(run_id);
  if (entry == nullptr) return std::nullopt;
  mark_changed(run_id);
  // A given reason decides the whole entry, even if some lines are already done: those keep their
  // status, the open ones take the new one, and any earlier entry reason is replaced.
  if (reason) {
    const ActionStatus status = ends_as_cancelled(*reason) ? ActionStatus::Cancelled : ActionStatus::Skipped;
    for (ActivityAction& line : entry->actions) {
      if (open_line(line)) line.status = status;
    }
    entry->status = status;
    entry->reason = std::string(journal_text(*reason));
    return entry->status;
  }
  // Without a reason the run ended normally, so lines that never reported an end count as done.
  for (ActivityAction& line : entry->actions) {
    if (open_line(line)) line.status = ActionStatus::Done;
  }
  const auto any = [&](ActionStatus status) {
    return std::any_of(entry->actions.begin(), entry->actions.end(),
                       [&](const ActivityAction& line) { return line.status == status; });
  };
  // One done line is enough: done plus failed gives done, failed plus skipped gives failed, and
  // only skipped or cancelled lines give skipped. A run without actions is done.
  if (entry->actions.empty() || any(ActionStatus::Done)) {
    entry->status = ActionStatus::Done;
  } else if (any(ActionStatus::Failed)) {
    entry->status = ActionStatus::Failed;
  } else {
    entry->status = ActionStatus::Skipped;
  }
  return entry->status;
}

std::vector<ActivityEntry> ActivityJournal::newest(std::size_t limit) const {
  std::vector<ActivityEntry> out;
  for (auto it = entries_.rbegin(); it != entries_.rend() && out.size() < limit; ++it) out.push_back(*it);
  return out;
}

// Each entry appears once in its present state, however often it changed. Runs already dropped
// from the journal are left out, and the marks are then cleared.
std::vector<ActivityEntry> ActivityJournal::take_changes() {
  std::vector<ActivityEntry> out;
  for (std::uint64_t run_id : changed_) {
    if (const ActivityEntry* entry = find(run_id)) out.push_back(*entry);
  }
  changed_.clear();
  changed_set_.clear();
  return out;
}

}  // namespace qv::live_actions
