// problems/problem_center.hpp - the process's list of active problems.
//
// Components raise a problem when they detect its condition and clear it when the condition ends.
// The centre keeps at most one entry per kind, in the order kinds were first raised, and sends
// every change to the UI as "problems:changed" with {"problems": [...]}, then logs
// "problems.raised" (warn) or "problems.cleared" (info) with the field `kind` (the variant name).
// Raising an active kind with the same detail changes nothing; with another detail (none
// included) it replaces the detail and keeps `since_ms` and the severity. Nothing here fails
// towards the caller.
//
// Lives on: any thread. The list's mutex is held only to read or change the list, never while
// emitting or logging. Copying the list for the event and emitting it happen under a second
// mutex, so events leave in the order their lists were taken and the last one is always the
// current list; two concurrent changes may each emit a list that already holds both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.hpp"
#include "problems/problem.hpp"

namespace qv::app::problems {

class ProblemCenter {
 public:
  // `now_ms` is the wall clock in Unix milliseconds (platform::now_ms in the agent).
  ProblemCenter(std::shared_ptr<platform::UiEventSink> sink, std::function<std::int64_t()> now_ms);

  void raise(ProblemKind kind, std::optional<std::string> detail = std::nullopt);
  void clear(ProblemKind kind);

  // A copy of the active problems, in list order.
  [[nodiscard]] std::vector<Problem> snapshot() const;

 private:
  void publish();

  std::shared_ptr<platform::UiEventSink> sink_;
  std::function<std::int64_t()> now_ms_;
  mutable std::mutex mutex_;  // guards problems_ for one read or change
  std::mutex publish_mutex_;  // one snapshot-and-emit at a time
  std::vector<Problem> problems_;
};

// Emits "problems:changed" with {"problems": list}; the UI receives every object's keys sorted.
void emit_problems_changed(platform::UiEventSink& sink, const std::vector<Problem>& list);

// The answer of the command `problems_list`; written with json::write it keeps the declared key
// order: {"problems":[{"kind":…,"severity":…,"since_ms":…,"detail":…}]}. Never fails.
[[nodiscard]] ProblemList problems_list(const ProblemCenter& center);

}  // namespace qv::app::problems
