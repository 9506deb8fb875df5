// live_profiles/commands/test_commands.cpp - test fire, its countdown, and test cancel.
#include "live_profiles/commands/test_commands.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "live_profiles/commands/runtime_commands.hpp"
#include "live_profiles/services/errors.hpp"
#include "live_profiles/services/reply_wait.hpp"
#include "platform/clock.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/text/ids.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::live_profiles {
namespace {

namespace la = live_actions;
using platform::CommandError;

CommandError not_found(std::string rule_id) {
  CommandError error = CommandError::from_code("COMMON_NOT_FOUND");
  error.reason = std::move(rule_id);
  return error;
}

CommandError not_allowed(std::string reason) {
  CommandError error = CommandError::with_key("LIVE_ACTIONS_NOT_ALLOWED", "agent:live_profiles.errors.flag_off");
  error.reason = std::move(reason);
  return error;
}

bool has_input(const la::CompiledRule& rule) {
  return std::any_of(rule.steps.begin(), rule.steps.end(), [](const la::CompiledStep& step) {
    return std::holds_alternative<la::InputSpec>(step.action_spec.kind);
  });
}

bool needs_input(const la::CompiledProfile& profile, const std::optional<std::string>& rule_id) {
  if (!profile.profile.input.enabled) return false;
  if (rule_id) return has_input(*profile.rules.at(*rule_id));
  return std::any_of(profile.rules.begin(), profile.rules.end(), [](const auto& entry) { return has_input(*entry.second); });
}

const la::Rule* rule_of(const la::CompiledProfile& profile, const std::string& rule_id) {
  for (const la::Rule& rule : profile.config.rules) {
    if (rule.rule_id == rule_id) return &rule;
  }
  return nullptr;
}

// Counts down in notices; true when the test signal ended it first.
boost::asio::awaitable<bool> count_down(std::uint32_t countdown_ms, async::WatchReceiver<std::uint64_t> signal,
                                        async::Clock& clock, platform::UiEventSink& events) {
  using namespace boost::asio::experimental::awaitable_operators;
  std::uint32_t remaining = countdown_ms;
  for (;;) {
    events.emit(kTestCountdownEvent, json::Value{{"remaining_ms", remaining}});
    if (remaining == 0) co_return false;
    const std::uint32_t step = std::min<std::uint32_t>(remaining, 1000);
    auto woke = co_await (signal.changed() || clock.sleep_for(step));
    if (woke.index() == 0) co_return true;
    remaining -= step;
  }
}

}  // namespace

CommandResult<TestFireResult> live_profiles_test_fire(TestFireArgs args, LiveProfilesState& lp) {
  const std::uint32_t countdown_ms = args.countdownMs.value_or(kDefaultCountdownMs);
  if (countdown_ms > kMaxCountdownMs) {
    co_return std::unexpected(settings_field_error("countdownMs", "range", R"({"max":10000,"min":0})"));
  }
  auto loaded = co_await lp.profiles->load(args.profileId);
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  auto compiled = la::compile_lenient(loaded->profile);
  if (!compiled) co_return std::unexpected(invalid_profile_error(compiled.error()));
  auto profile = std::make_shared<const la::CompiledProfile>(std::move(*compiled));

  std::optional<std::string> rule_id;
  if (args.ruleId && !text::trim(*args.ruleId).empty()) rule_id = args.ruleId;
  const la::Rule* rule = nullptr;
  if (rule_id) {
    for (const la::InvalidRule& invalid : profile->invalid_rules) {
      if (invalid.rule_id == *rule_id) co_return std::unexpected(invalid_profile_error(invalid.issues));
    }
    rule = rule_of(*profile, *rule_id);
    if (!rule || !profile->rules.contains(*rule_id)) co_return std::unexpected(not_found(*rule_id));
  }
  la::RuleEvent event = build_sim_event(args.event, rule, platform::now_ms(), text::UuidGenerator().v7().to_string());

  if (!lp.live_actions->on()) co_return std::unexpected(not_allowed("COMMON_FEATURE_DISABLED"));
  if (needs_input(*profile, rule_id)) {
    const json::OrderedValue permission = permission_state(*lp.runtime);
    if (permission["state"] == "denied") {
      CommandError error = CommandError::with_key("LIVE_ACTIONS_PERMISSION", "agent:live_profiles.errors.permission");
      error.reason = permission["hint_code"].get<std::string>();
      co_return std::unexpected(std::move(error));
    }
  }

  lp.runtime->bump_test_signal();
  const bool cancelled = co_await count_down(countdown_ms, lp.runtime->test_signal(), lp.runtime->clock(), *lp.events);
  if (cancelled) co_return TestFireResult{{}, true};

  lp.runtime->post_live_voice_job(live_voice_job::Prime{});
  OrchestratorPtr handle = lp.runtime->orchestrator();
  if (!handle) co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  auto [tx, rx] = async::oneshot<std::expected<std::vector<std::uint64_t>, la::UnknownRule>>();
  if (!handle->send(la::command::TestFire{profile, std::move(event), rule_id, std::move(tx)})) {
    co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  }
  handle.reset();
  auto reply = co_await await_reply(std::move(rx), lp.runtime->clock(), kQueryReplyMs);
  if (!reply) co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  if (!*reply) co_return std::unexpected(not_found(reply->error().rule_id));
  co_return TestFireResult{std::move(**reply), false};
}

boost::asio::awaitable<json::OrderedValue> live_profiles_test_cancel(LiveRuntime& runtime) {
  runtime.bump_test_signal();
  std::uint64_t count = 0;
  if (OrchestratorPtr handle = runtime.orchestrator()) {
    auto [tx, rx] = async::oneshot<std::uint64_t>();
    if (handle->send(la::command::CancelTestRuns{std::move(tx)})) {
      handle.reset();
      count = (co_await await_reply(std::move(rx), runtime.clock(), kQueryReplyMs)).value_or(0);
    }
  }
  co_return json::OrderedValue{{"cancelled", count}};
}

}  // namespace qv::app::live_profiles
