// qv/live_actions/journal.hpp - the activity journal: one entry per run or per skipped firing.
//
// The journal keeps the newest kMaxJournalEntries entries in creation order, each with one line
// per planned step. Every change to an entry (its creation included) is remembered until
// `take_changes` hands out the current copies of the changed entries, which the owner publishes.
// An action line changes only while it is queued or running.
//
// Lives on: the orchestrator's "live-plan" thread (not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/live_actions/skip_reason.hpp"
#include "qv/live_actions/step_label.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kMaxJournalEntries = 200;

// Entry and action status; JSON texts "queued", "running", "done", "skipped", "failed", "cancelled".
enum class ActionStatus : std::uint8_t { Queued, Running, Done, Skipped, Failed, Cancelled };

[[nodiscard]] std::string_view as_str(ActionStatus status) noexcept;

struct TriggerInfo {
  std::string kind;                  // the event kind's text
  std::optional<std::string> label;  // gift name, comment start, "N me gusta"; none for other kinds
  std::uint64_t count = 1;
  friend bool operator==(const TriggerInfo&, const TriggerInfo&) = default;
};

// How a journal entry describes the event that caused it.
struct EventSummary {
  std::int64_t ts_ms = 0;  // now_ms when the event was handled
  std::optional<std::string> nickname;
  std::optional<std::string> user_id;
  TriggerInfo trigger;
  bool test = false;
  friend bool operator==(const EventSummary&, const EventSummary&) = default;
};

// The summary of an event: the trigger label is the gift's name (its id when the name is blank),
// the first 80 characters of a comment, or "<count> me gusta"; the count is the gift units (at
// least 1) for a gift, the like count for a like, else 1.
[[nodiscard]] EventSummary summarize_event(const RuleEvent& event, std::uint64_t gift_units, std::int64_t now_ms);

struct EntryDetail {
  std::optional<std::uint64_t> remaining_ms;  // a cooldown skip
  std::optional<std::string> expected;        // a target skip: the profile's target application
  std::optional<std::string> found;           // and the one in front
  friend bool operator==(const EntryDetail&, const EntryDetail&) = default;
};

struct ActivityAction {
  StepKind kind = StepKind::Wait;
  std::string label;
  ActionStatus status = ActionStatus::Queued;
  std::optional<std::string> reason;
  std::optional<std::string> code;
  friend bool operator==(const ActivityAction&, const ActivityAction&) = default;
};

struct ActivityEntry {
  std::uint64_t run_id = 0;
  std::int64_t ts_ms = 0;
  std::string rule_id;
  std::string rule_name;
  std::optional<std::string> nickname;
  TriggerInfo trigger;
  ActionStatus status = ActionStatus::Queued;
  std::optional<std::string> reason;
  std::optional<EntryDetail> detail;
  std::vector<ActivityAction> actions;
  bool test = false;
  friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

// An entry for a queued run (status queued, one queued line per step) or for a skipped firing
// (status skipped, the reason, every line skipped, `remaining_ms` for the cooldown reasons).
[[nodiscard]] ActivityEntry queued_entry(std::uint64_t run_id, const CompiledRule& rule, const EventSummary& event);
[[nodiscard]] ActivityEntry skipped_entry(std::uint64_t id, const CompiledRule& rule, const EventSummary& event,
                                          SkipReason reason, std::optional<std::uint64_t> remaining_ms);

class ActivityJournal {
 public:
  // Adds an entry as the newest; the oldest goes when there are more than kMaxJournalEntries.
  void add(ActivityEntry entry);

  // A queued run went in flight: its entry becomes running (unknown ids are ignored).
  void entry_running(std::uint64_t run_id);

  // Changes of one action line of the entry `run_id` (unknown ids and indices are ignored).
  void action_running(std::uint64_t run_id, std::size_t action);
  void action_done(std::uint64_t run_id, std::size_t action);
  void action_skipped(std::uint64_t run_id, std::size_t action, SkipReason reason);
  // `category` is "tts_failed" or "input_failed"; `code` the failure's code.
  void action_failed(std::uint64_t run_id, std::size_t action, std::string_view category, std::string_view code);
  void action_cancelled(std::uint64_t run_id, std::size_t action);
  // A target skip: also gives the entry the reason "target" and the two applications as detail,
  // unless it already has another reason.
  void action_target_skipped(std::uint64_t run_id, std::size_t action, std::string expected, std::string found);

  // Closes the entry of a run that ended: completed (no reason) or with a reason. Returns the
  // entry's final status, or none when the entry is no longer in the journal.
  std::optional<ActionStatus> close(std::uint64_t run_id, std::optional<SkipReason> reason);

  [[nodiscard]] const ActivityEntry* find(std::uint64_t run_id) const;
  // Copies of at most `limit` entries, newest first.
  [[nodiscard]] std::vector<ActivityEntry> newest(std::size_t limit) const;
  // Copies of the entries changed since the last call, in the order they first changed; entries
  // that left the journal meanwhile are left out.
  [[nodiscard]] std::vector<ActivityEntry> take_changes();
  [[nodiscard]] bool has_changes() const noexcept { return !changed_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

 private:
  ActivityEntry* find_mutable(std::uint64_t run_id);
  ActivityAction* changeable_line(std::uint64_t run_id, std::size_t action);
  void mark_changed(std::uint64_t run_id);

  std::deque<ActivityEntry> entries_;
  std::uint64_t first_sequence_ = 0;  // the creation sequence number of entries_.front()
  std::unordered_map<std::uint64_t, std::uint64_t> sequence_of_;  // run id -> creation sequence number
  std::vector<std::uint64_t> changed_;
  std::unordered_set<std::uint64_t> changed_set_;
};

}  // namespace qv::live_actions
