// problems/problem_center.cpp - raise, clear, snapshot and the change event.
#include "problems/problem_center.hpp"

#include <algorithm>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::problems {
namespace {

// Edits the problem list under one mutex, releases it, then publishes a fresh copy under a second
// and logs last. Lock order is publish_mutex_ before mutex_, which snapshot() takes inside
// publish().
constexpr log::Target kLog{"platform.problems"};

}  // namespace

ProblemCenter::ProblemCenter(std::shared_ptr<platform::UiEventSink> sink, std::function<std::int64_t()> now_ms)
    : sink_(std::move(sink)), now_ms_(std::move(now_ms)) {}

void ProblemCenter::raise(ProblemKind kind, std::optional<std::string> detail) {
  {
    const std::lock_guard lock(mutex_);
    const auto active = std::ranges::find(problems_, kind, &Problem::kind);
    if (active != problems_.end() && active->detail == detail) return;
    if (active == problems_.end()) {
      // The clock runs with mutex_ held, so it must not call back into this centre.
      problems_.push_back(Problem{kind, severity_of(kind), now_ms_(), std::move(detail)});
    } else {
      active->detail = std::move(detail);
    }
  }
  publish();
  // Logged outside both locks, so lines from concurrent changes may follow another order than
  // their events.
  kLog.warn("problems.raised", {{"kind", variant_name(kind)}});
}

void ProblemCenter::clear(ProblemKind kind) {
  {
    const std::lock_guard lock(mutex_);
    // Erasing nothing means the kind was inactive, so no event or log line follows.
    if (std::erase_if(problems_, [kind](const Problem& p) { return p.kind == kind; }) == 0) return;
  }
  publish();
  kLog.info("problems.cleared", {{"kind", variant_name(kind)}});
}

std::vector<Problem> ProblemCenter::snapshot() const {
  const std::lock_guard lock(mutex_);
  return problems_;
}

void ProblemCenter::publish() {
  const std::lock_guard lock(publish_mutex_);
  emit_problems_changed(*sink_, snapshot());
}

void emit_problems_changed(platform::UiEventSink& sink, const std::vector<Problem>& list) {
  platform::emit_event(sink, "problems:changed", ProblemList{list});
}

ProblemList problems_list(const ProblemCenter& center) { return ProblemList{center.snapshot()}; }

}  // namespace qv::app::problems
