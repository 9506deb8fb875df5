// qv/keys_inject/input_job.hpp - one queued input plan and the reports the worker sends about it.
//
// Every job gets either one `Skipped`, or one `Started` followed by exactly one of `Done`,
// `Cancelled` or `Failed`. Reports carry the job's id and go to an `InputReports` function that the
// worker calls on its own thread; it must not block.
//
// Lives on: any thread (plain values).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "qv/keys_inject/input_backend.hpp"
#include "qv/keys_inject/input_plan.hpp"

namespace qv::keys_inject {

using WorkerInstant = std::chrono::steady_clock::time_point;

enum class TargetKind : std::uint8_t { Any, Process, Title };

// Which application must be in front for a job to run.
struct InputTarget {
  TargetKind kind = TargetKind::Any;
  std::string value;
  friend bool operator==(const InputTarget&, const InputTarget&) = default;
};

struct InputJob {
  std::uint64_t id = 0;
  InputTarget target;
  std::shared_ptr<const InputPlan> plan;
  std::optional<WorkerInstant> deadline;  // none: never stale
  std::uint64_t generation = 0;           // the flush generation when it was queued
};

enum class SkipKind : std::uint8_t { Flushed, Stale, Permission, Target, Elevated };

struct InputSkip {
  SkipKind kind = SkipKind::Flushed;
  std::string hint;                  // Permission: the backend's hint key
  std::optional<std::string> found;  // Target: the application in front, none when unknown
  friend bool operator==(const InputSkip&, const InputSkip&) = default;
};

struct InputStarted {
  WorkerInstant at;  // the plan's time origin
  friend bool operator==(const InputStarted&, const InputStarted&) = default;
};
struct InputDone {
  std::uint64_t steps = 0;
  WorkerInstant at;
  friend bool operator==(const InputDone&, const InputDone&) = default;
};
struct InputCancelled {
  std::uint64_t steps = 0;  // executed before the cancel
  WorkerInstant at;
  friend bool operator==(const InputCancelled&, const InputCancelled&) = default;
};
struct InputFailed {
  BackendError error;
  friend bool operator==(const InputFailed&, const InputFailed&) = default;
};

using InputEvent = std::variant<InputStarted, InputDone, InputCancelled, InputSkip, InputFailed>;

using InputReports = std::function<void(std::uint64_t job_id, InputEvent event)>;

// The target check: any passes; process compares the application's name and the value, both
// trimmed, lower-cased and without one trailing ".exe"; title needs a known title whose lower-case
// form contains the trimmed, lower-cased value.
[[nodiscard]] bool target_matches(const InputTarget& target, const std::optional<FrontApp>& app);

}  // namespace qv::keys_inject
