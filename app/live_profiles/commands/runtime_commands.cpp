// live_profiles/commands/runtime_commands.cpp - status, activity, target, permission and stops.
#include "live_profiles/commands/runtime_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "live_profiles/models/run_reports.hpp"
#include "live_profiles/services/reply_wait.hpp"
#include "qv/json/writer.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

using json::OrderedValue;
namespace command = live_actions::command;

// Reads and steers the running orchestrator and answers the UI in JSON. Commands that need the
// orchestrator go through one helper, which sends a message carrying a reply slot and waits for a
// limited time. A missing reply becomes an empty or zero answer, and the two stopping commands
// also abort pending input if their message had been sent. Permission and target detection bypass
// the orchestrator and ask the input backend directly.
constexpr log::Target kLog{"live_profiles"};
// Serves as both the default and the upper bound of an activity request.
constexpr std::size_t kActivityMax = 200;

// Sends a command built around a fresh reply slot and awaits the reply for `limit_ms`; none when
// no orchestrator runs, it is gone or it did not answer in time.
template <class T, class Make>
boost::asio::awaitable<std::optional<T>> ask(LiveRuntime& runtime, std::int64_t limit_ms, Make make,
                                             OrchestratorPtr* asked = nullptr) {
  OrchestratorPtr handle = runtime.orchestrator();
  if (!handle) co_return std::nullopt;
  auto [tx, rx] = async::oneshot<T>();
  // The sending half of the slot moves into the command, so the reply can come only from whoever
  // receives it.
  if (!handle->send(make(std::move(tx)))) co_return std::nullopt;
  // Set only after a successful send. A caller that sees `asked` set but has no reply knows the
  // command was accepted and not answered.
  if (asked) *asked = handle;
  // Dropped before the wait, so this coroutine does not hold the orchestrator while suspended
  // unless the caller asked for the handle.
  handle.reset();
  auto reply = co_await await_reply(std::move(rx), runtime.clock(), limit_ms);
  co_return reply;
}

OrderedValue cancelled(std::uint64_t count) { return OrderedValue{{"cancelled", count}}; }

// Resolves the Linux link to the running program and keeps the last part: "/opt/x/app" gives
// "app". An unreadable link gives none instead of throwing.
std::optional<std::string> own_file_name() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.filename().string();
}

OrderedValue active_json(const std::optional<ActiveStatus>& status) {
  // Before any status is known, a default one is written, so the UI gets the same record either
  // way.
  return json::write(status.value_or(ActiveStatus{}));
}

}  // namespace

boost::asio::awaitable<live_actions::StatusSnapshot> orchestrator_status(LiveRuntime& runtime) {
  auto reply = co_await ask<live_actions::StatusSnapshot>(
      runtime, kQueryReplyMs, [](auto tx) { return command::Status{std::move(tx)}; });
  co_return reply.value_or(live_actions::StatusSnapshot{});
}

OrderedValue permission_state(LiveRuntime& runtime) {
  // The expected holds no value on success; on failure its string is passed on unchanged as the
  // hint code.
  const std::expected<void, std::string> trusted =
      runtime.with_backend([](keys_inject::InputBackend& backend) { return backend.accessibility_trusted(); });
  OrderedValue out = OrderedValue::object();
  if (trusted) {
    out["state"] = "not_needed";
    out["hint_code"] = nullptr;
    return out;
  }
  out["state"] = "denied";
  out["hint_code"] = trusted.error();
  return out;
}

boost::asio::awaitable<std::uint64_t> emergency_stop(LiveRuntime& runtime) {
  // Done before the first suspension and outside the orchestrator, so the signal goes out even
  // when none runs or it does not answer.
  runtime.bump_test_signal();
  OrchestratorPtr asked;
  auto reply = co_await ask<std::uint64_t>(
      runtime, kStopReplyMs, [](auto tx) { return command::Stop{std::move(tx)}; }, &asked);
  // With no orchestrator `asked` stays null, and there is neither a warning nor anything to abort.
  if (!reply && asked) {
    kLog.warn("live_profiles.stop_timeout", {{"after_ms", kStopReplyMs}});
    asked->abort_input();
  }
  co_return reply.value_or(0);
}

boost::asio::awaitable<OrderedValue> live_profiles_status(LiveProfilesState& lp) {
  const live_actions::StatusSnapshot status = co_await orchestrator_status(*lp.runtime);
  // The top-level copies below are taken from this one snapshot, so they cannot disagree with the
  // nested status. status_json must keep providing the keys read here.
  const OrderedValue orchestrator = status_json(status);
  OrderedValue out = OrderedValue::object();
  out["orchestrator"] = orchestrator;
  out["rule_counts"] = orchestrator["rule_counts"];
  out["invalid_rules"] = orchestrator["invalid_rules"];
  out["permission"] = permission_state(*lp.runtime);
  out["armed"] = orchestrator["arming"]["armed"];
  out["test_mode_left_ms"] = orchestrator["arming"]["test_mode_left_ms"];
  // Uses the last known status and does not trigger a reconcile, unlike the command for the active
  // profile.
  out["active"] = active_json(lp.active->last_status());
  out["sync"] = json::write(lp.sync->status());
  co_return out;
}

boost::asio::awaitable<OrderedValue> live_profiles_activity(ActivityArgs args, LiveRuntime& runtime) {
  // No limit gives 200, 0 gives 1, 50 stays 50 and 5000 gives 200.
  const std::size_t limit = std::clamp<std::uint64_t>(args.limit.value_or(kActivityMax), 1, kActivityMax);
  auto reply = co_await ask<live_actions::ActivityReply>(
      runtime, kQueryReplyMs, [limit](auto tx) { return command::Activity{limit, std::move(tx)}; });
  co_return OrderedValue{{"entries", activity_list_json(reply ? reply->entries : std::vector<live_actions::ActivityEntry>{})}};
}

boost::asio::awaitable<OrderedValue> live_profiles_detect_target(DetectTargetArgs args, LiveRuntime& runtime) {
  // The cap is applied while the value is still unsigned, so a huge delay cannot turn negative in
  // the cast: 25000 waits 10000 ms. The wait comes before the query, leaving time to bring another
  // window to the front.
  co_await runtime.clock().sleep_for(static_cast<std::int64_t>(std::min(args.delayMs, kDetectDelayMaxMs)));
  const std::optional<keys_inject::FrontApp> front =
      runtime.with_backend([](keys_inject::InputBackend& backend) { return backend.frontmost_app(); });
  // The program does not report itself as a target. If its own name is unknown, the comparison is
  // false and the front application is reported.
  if (!front || front->name == own_file_name()) co_return OrderedValue(nullptr);
  OrderedValue out = OrderedValue::object();
  out["process_name"] = front->name;
  // Null means the backend could not tell, which for `elevated` is different from false.
  out["window_title"] = front->title ? OrderedValue(*front->title) : OrderedValue(nullptr);
  out["elevated"] = front->elevated ? OrderedValue(*front->elevated) : OrderedValue(nullptr);
  co_return out;
}

boost::asio::awaitable<OrderedValue> live_profiles_permission_request(LiveRuntime& runtime) {
  // Nothing is requested from the system; the backend is probed again and the current state
  // returned.
  co_return permission_state(runtime);
}

boost::asio::awaitable<OrderedValue> live_profiles_clear_queue(LiveRuntime& runtime) {
  OrchestratorPtr asked;
  // Same fallback as the emergency stop, but without touching the test signal.
  auto reply = co_await ask<std::uint64_t>(
      runtime, kStopReplyMs, [](auto tx) { return command::ClearQueue{std::move(tx)}; }, &asked);
  if (!reply && asked) {
    kLog.warn("live_profiles.clear_timeout", {{"after_ms", kStopReplyMs}});
    asked->abort_input();
  }
  co_return cancelled(reply.value_or(0));
}

boost::asio::awaitable<OrderedValue> live_profiles_cancel_run(CancelRunArgs args, LiveRuntime& runtime) {
  auto reply = co_await ask<bool>(runtime, kQueryReplyMs,
                                  [id = args.runId](auto tx) { return command::CancelRun{id, std::move(tx)}; });
  // False also covers a reply that never came, so it does not prove that the run had ended.
  co_return OrderedValue{{"cancelled", reply.value_or(false)}};
}

boost::asio::awaitable<OrderedValue> live_profiles_emergency_stop(LiveRuntime& runtime) {
  const std::uint64_t count = co_await emergency_stop(runtime);
  co_return cancelled(count);
}

boost::asio::awaitable<OrderedValue> live_profiles_test_mode_set(TestModeArgs args, LiveProfilesState& lp) {
  // The mode is set before the status is queried, and the caller gets the full status, not only
  // the flag.
  lp.runtime->set_test_mode(args.on);
  auto status = co_await live_profiles_status(lp);
  co_return status;
}

}  // namespace qv::app::live_profiles
