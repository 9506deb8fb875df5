// live_profiles/commands/test_commands.hpp - firing made-up events at a stored profile's rules.
//
// `live_profiles_test_fire` loads and compiles the profile, checks the rule, the live-actions
// switch and (for input actions) the input permission, counts down in notices
// "live_profiles://test_countdown" {"remaining_ms"} once a second (3000 gives 3000, 2000, 1000,
// 0), then primes the voice (live-voice queue) and hands the made-up event and the compiled
// profile to the orchestrator and answers the started run ids. A later test fire, a test cancel or an emergency stop ends a running countdown:
// its answer is {"run_ids": [], "cancelled": true}. `live_profiles_test_cancel` ends the countdowns
// and asks the orchestrator to cancel the runs test fires started.
//
// Lives on: the calling task; waits on the runtime's clock.
// Errors: CommandError "COMMON_VALIDATION_FAILED" (countdownMs above 10000),
// "LIVE_PROFILE_NOT_FOUND", "LIVE_PROFILE_INVALID", "COMMON_NOT_FOUND" (an unknown rule),
// "LIVE_ACTIONS_NOT_ALLOWED", "LIVE_ACTIONS_PERMISSION", "COMMON_INTERNAL" (no orchestrator or
// no answer within 500 ms).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "live_profiles/commands/live_profiles_commands.hpp"
#include "live_profiles/models/sim_event.hpp"
#include "live_profiles/services/live_profiles_state.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kTestCountdownEvent = "live_profiles://test_countdown";
inline constexpr std::uint32_t kDefaultCountdownMs = 3000;
inline constexpr std::uint32_t kMaxCountdownMs = 10'000;

struct TestFireArgs {
  std::string profileId;
  std::optional<std::string> ruleId;
  SimEvent event;
  std::optional<std::uint32_t> countdownMs;
};

constexpr auto json_shape(std::type_identity<TestFireArgs>) {
  using A = TestFireArgs;
  return json::record<A>("TestFireArgs", json::field("profileId", &A::profileId), json::field("ruleId", &A::ruleId),
                         json::field("event", &A::event), json::field("countdownMs", &A::countdownMs));
}

struct TestFireResult {
  std::vector<std::uint64_t> run_ids;
  bool cancelled = false;
};

constexpr auto json_shape(std::type_identity<TestFireResult>) {
  return json::record<TestFireResult>("TestFireResult", json::field("run_ids", &TestFireResult::run_ids),
                                      json::field("cancelled", &TestFireResult::cancelled));
}

[[nodiscard]] CommandResult<TestFireResult> live_profiles_test_fire(TestFireArgs args, LiveProfilesState& lp);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_test_cancel(LiveRuntime& runtime);

}  // namespace qv::app::live_profiles
