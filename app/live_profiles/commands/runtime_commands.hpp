// live_profiles/commands/runtime_commands.hpp - the commands that read and steer the orchestrator.
//
// Each takes the orchestrator's handle out of the `LiveRuntime` (none when none runs, which is not
// an error: the answer is the empty status, an empty list, 0, false or null), sends one command
// with a reply slot of its own and awaits the reply. Queries and `cancel_run` give up after
// 500 ms; clear queue and emergency stop after 2 s: a stop the orchestrator did not answer then
// aborts the input worker's pending work directly (held keys are released) and answers 0, and a
// clear queue answers 0.
//
// Lives on: the calling task; waits are asynchronous on the runtime's clock.
// Errors: the shell's argument errors; none of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/services/live_profiles_state.hpp"
#include "live_profiles/services/live_runtime.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/live_actions/status.hpp"

namespace qv::app::live_profiles {

inline constexpr std::int64_t kQueryReplyMs = 500;
inline constexpr std::int64_t kStopReplyMs = 2'000;
inline constexpr std::uint64_t kDetectDelayMaxMs = 10'000;

struct ActivityArgs {
  std::optional<std::uint64_t> limit;
};
constexpr auto json_shape(std::type_identity<ActivityArgs>) {
  return json::record<ActivityArgs>("ActivityArgs", json::field("limit", &ActivityArgs::limit));
}

struct DetectTargetArgs {
  std::uint64_t delayMs = 0;
};
constexpr auto json_shape(std::type_identity<DetectTargetArgs>) {
  return json::record<DetectTargetArgs>("DetectTargetArgs", json::field("delayMs", &DetectTargetArgs::delayMs));
}

struct CancelRunArgs {
  std::uint64_t runId = 0;
};
constexpr auto json_shape(std::type_identity<CancelRunArgs>) {
  return json::record<CancelRunArgs>("CancelRunArgs", json::field("runId", &CancelRunArgs::runId));
}

struct TestModeArgs {
  bool on = false;
};
constexpr auto json_shape(std::type_identity<TestModeArgs>) {
  return json::record<TestModeArgs>("TestModeArgs", json::field("on", &TestModeArgs::on));
}

// The orchestrator's status, or the empty status when none answers within 500 ms.
[[nodiscard]] boost::asio::awaitable<live_actions::StatusSnapshot> orchestrator_status(LiveRuntime& runtime);
// {"state": "granted" | "denied" | "not_needed", "hint_code"}: X11 needs no permission, so a
// working backend is "not_needed" and one without a display or XTest is "denied" with its hint.
[[nodiscard]] json::OrderedValue permission_state(LiveRuntime& runtime);
// Ends every run "stopped" and stops the test countdowns; the number of runs ended.
[[nodiscard]] boost::asio::awaitable<std::uint64_t> emergency_stop(LiveRuntime& runtime);

[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_status(LiveProfilesState& lp);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_activity(ActivityArgs args, LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_detect_target(DetectTargetArgs args,
                                                                                   LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_permission_request(LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_clear_queue(LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_cancel_run(CancelRunArgs args,
                                                                                LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_emergency_stop(LiveRuntime& runtime);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_test_mode_set(TestModeArgs args,
                                                                                   LiveProfilesState& lp);

}  // namespace qv::app::live_profiles
