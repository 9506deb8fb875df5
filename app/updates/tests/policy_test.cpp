// Tests of the mandatory policy: applying it, its three roads (agent state, 426, poll), and the
// mandatory task's waits and attempts on the virtual clock, over a fake backend and policy source.
#include "updates/services/policy.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "updates/commands/updates_commands.hpp"
#include "updates/services/mandatory.hpp"
#include "updates/services/notice_flow.hpp"
#include "updates/services/policy_http.hpp"

namespace qv::app::updates {
namespace policy_test {
namespace {

using testing::UpdatesFixture;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;
using updates_core::Version;

constexpr const char* kNew = "0.1.45000";
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";
const std::string kUnusable426 = R"({"error":{"code":"AGENT_UPDATE_REQUIRED","details":{}}})";

class PolicyTest : public ::testing::Test, public UpdatesFixture {
 protected:
  [[nodiscard]] json::OrderedValue mandatory() { return updates_core::state_json(snapshot_state(*service_))["mandatory"]; }
  [[nodiscard]] std::string phase() { return json::to_text(updates_core::phase_json(snapshot_state(*service_).state)); }
  [[nodiscard]] bool has_policy() {
    return service_->with_state([](const LiveUpdateState& s) { return s.mandatory.has_value(); });
  }
  // A release the backend offers, its installer already downloaded.
  ReleaseInfo offer() {
    ReleaseInfo r = release(kNew, kPackagePath, package_);
    place_installer(r, package_);
    backend_->set_check(std::optional(r));
    return r;
  }
  // Runs the mandatory task as `apply_policy` would, noting its end in `task_ended_`.
  void spawn_mandatory() {
    service_->mandatory_running = true;
    auto task = [](std::shared_ptr<UpdateService> service, testing::CallLog& ended) -> boost::asio::awaitable<void> {
      co_await run_mandatory(std::move(service));
      ended.add("ended");
    };
    runtime_.spawn(task(service_, task_ended_), "mandatory");
  }

  testing::CallLog task_ended_;

  std::string package_ = std::string(1024, 'm');
};

TEST_F(PolicyTest, ApplyingMinimumVersions) {
  start_on_fakes();
  service_->mandatory_running = true;  // keeps the task out of this table
  apply_policy(*service_, Version{0, 1, 44153}, std::nullopt);
  EXPECT_FALSE(has_policy());  // equal to the running version
  apply_policy(*service_, std::nullopt, std::nullopt);
  EXPECT_FALSE(has_policy());

  const std::size_t published = events_->of(kStateEvent).size();
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  EXPECT_EQ(json::to_text(mandatory()),
            R"({"min_version":"0.1.45000","latest_version":null,"live_deadline_at":null,"retry_secs":null})");
  const std::int64_t started = service_->with_state([](const LiveUpdateState& s) { return s.mandatory->started_at_mono_ms; });
  clock_.advance(1'000);
  apply_policy(*service_, Version{0, 1, 46000}, "0.1.47000");
  apply_policy(*service_, Version{0, 1, 45500}, std::nullopt);  // an absent latest keeps the stored one
  EXPECT_EQ(json::to_text(mandatory()),
            R"({"min_version":"0.1.45500","latest_version":"0.1.47000","live_deadline_at":null,"retry_secs":null})");
  EXPECT_EQ(service_->with_state([](const LiveUpdateState& s) { return s.mandatory->started_at_mono_ms; }), started);
  EXPECT_EQ(logs_->count("update.mandatory"), 1U);
  EXPECT_EQ(logs_->with_key("update.mandatory")[0].text("current"), "0.1.44153");
  EXPECT_EQ(events_->of(kStateEvent).size(), published + 3);

  set_phase(*service_, updates_core::UpdatePhase::with_version(updates_core::PhaseKind::Installing, kNew));
  apply_policy(*service_, Version{0, 1, 44153}, std::nullopt);  // ignored while installing
  EXPECT_TRUE(has_policy());
  set_phase(*service_, updates_core::UpdatePhase::of(updates_core::PhaseKind::Idle));
  apply_policy(*service_, updates_core::parse_version("0.0.0"), std::nullopt);
  EXPECT_FALSE(has_policy());
  EXPECT_EQ(logs_->count("update.mandatory_lifted"), 1U);
}

TEST_F(PolicyTest, FetchedPolicies) {
  start_on_fakes();
  service_->mandatory_running = true;
  struct Case {
    const char* name;
    PolicyResult answer;
    bool policy;
    const char* logged;
  };
  const Case cases[] = {
      {"a newer minimum", PolicyBody{"0.1.45000", "0.1.45001"}, true, nullptr},
      {"a failed fetch keeps it", std::unexpected(UpdateFailure::Server), true, "Server"},
      {"a minimum that does not parse lifts it", PolicyBody{"0.1", std::nullopt}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    policy_->set(c.answer);
    run(refresh_policy(service_));
    EXPECT_EQ(has_policy(), c.policy);
    if (c.logged) {
      EXPECT_EQ(logs_->with_key("update.policy_failed").back().text("error"), c.logged);
    }
  }

  policy_->hold();  // a fetch that does not answer within 30 s
  service_->runtime.spawn(refresh_policy(service_), "refresh");
  ASSERT_TRUE(policy_->log.wait_for(4));
  ASSERT_TRUE(clock_.wait_for_sleeps(4));  // each fetch runs under its time limit
  clock_.advance(30'000);
  ASSERT_TRUE(logs_->wait_for("update.policy_failed", 2));
  EXPECT_EQ(logs_->with_key("update.policy_failed").back().text("error"), "timeout");
  policy_->release();
}

TEST_F(PolicyTest, TheStartFetchesThePolicyAtOnceWithoutTheUsersSession) {
  cloud_.on("GET", std::string(kPolicyPath))
      .reply(200, R"({"min_supported_version":"0.1.45000","latest_version":"0.1.45001","notes":"x"})");
  start({.policy_poll = true});
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return s["mandatory"].is_object() && s["mandatory"]["latest_version"] == "0.1.45001";
  }));
  const auto requests = cloud_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, kPolicyPath);
  EXPECT_EQ(requests[0].header("User-Agent"), "Quorvane-Agent/0.1.44153");
  EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

TEST_F(PolicyTest, PolicyAnswersThatAreNoPolicy) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    UpdateFailure failure;
    bool logged;
  };
  const Case cases[] = {
      {"a server error", 503, "", UpdateFailure::Server, true},
      {"no minimum", 200, R"({"latest_version":"0.1.45000"})", UpdateFailure::Server, false},
      {"a repeated key", 200, R"({"min_supported_version":"0.1.45000","min_supported_version":"0.1.46000"})",
       UpdateFailure::Server, false},
  };
  auto pool = http::HandlePool::create({"Quorvane-Agent/0.1.44153", http::PoolTimeouts{5'000, 30'000}});
  ASSERT_TRUE(pool.has_value());
  std::shared_ptr<http::HandlePool> client(std::move(*pool));
  HttpPolicySource source(runtime_, client, cloud_.base_url() + std::string(kPolicyPath));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_.on("GET", std::string(kPolicyPath)).reply(c.status, c.body);
    const std::size_t logged = logs_->count("update.policy_failed");
    EXPECT_EQ(run(source.fetch()), PolicyResult(std::unexpected(c.failure)));
    EXPECT_EQ(logs_->count("update.policy_failed"), logged + (c.logged ? 1 : 0));
  }
  HttpPolicySource nowhere(runtime_, client, "http://127.0.0.1:9" + std::string(kPolicyPath));
  EXPECT_EQ(run(nowhere.fetch()), PolicyResult(std::unexpected(UpdateFailure::Network)));
  EXPECT_FALSE(logs_->with_key("update.policy_failed").back().text("error").empty());
}

TEST_F(PolicyTest, TheAgentStateAndA426ApplyThePolicyAtOnce) {
  start_on_fakes();
  service_->mandatory_running = true;
  const platform::http::UpdateRequiredListener listener = update_required_listener(service_);
  listener(R"({"error":{"code":"AGENT_UPDATE_REQUIRED","details":{"min_supported_version":"0.1.45000"}}})");
  EXPECT_EQ(mandatory()["min_version"], kNew);
  EXPECT_EQ(mandatory()["latest_version"], nullptr);
  EXPECT_TRUE(policy_->log.calls().empty());
  on_update_policy(*service_, "0.1.45000", "0.1.46000");
  EXPECT_EQ(mandatory()["latest_version"], "0.1.46000");
  EXPECT_EQ(service_->last_policy_at_ms.load(), clock_.now_ms());
}

// Every 426 whose body names no usable version asks for the policy; one fetch runs at a time
// and the calls meanwhile join it.
TEST_F(PolicyTest, AHundred426sWithUnusableBodiesFetchOneAtATime) {
  start_on_fakes();
  policy_->hold();
  const platform::http::UpdateRequiredListener listener = update_required_listener(service_);
  for (int call = 0; call < 100; ++call) listener(call % 2 == 0 ? kUnusable426 : "<html>426</html>");
  ASSERT_TRUE(policy_->log.wait_for(1));
  policy_->release();
  ASSERT_TRUE(logs_->wait_for("update.policy_failed"));
  EXPECT_EQ(policy_->log.calls().size(), 1U);
  EXPECT_EQ(policy_->most_in_flight.load(), 1);
}

// Each round that fetches sleeps twice (the fetch's time limit, the interval), a skipped one once.
TEST_F(PolicyTest, ThePollFetchesWhileTheAgentStateIsSilent) {
  start_on_fakes();
  service_->runtime.spawn(run_policy_poll(service_), "poll");
  ASSERT_TRUE(policy_->log.wait_for(1));  // at once
  ASSERT_TRUE(clock_.wait_for_sleeps(2));
  on_state_unchanged(*service_);  // before any policy: the poll goes on
  clock_.advance(1'800'000);
  ASSERT_TRUE(policy_->log.wait_for(2));
  ASSERT_TRUE(clock_.wait_for_sleeps(4));
  clock_.advance(600'000);
  on_update_policy(*service_, "0.1.44153", std::nullopt);
  clock_.advance(1'200'000);  // 20 min after the state delivered the policy: skipped
  ASSERT_TRUE(clock_.wait_for_sleeps(5));
  clock_.advance(600'000);
  on_state_unchanged(*service_);  // the state still carries it
  clock_.advance(1'200'000);
  ASSERT_TRUE(clock_.wait_for_sleeps(6));
  EXPECT_EQ(policy_->log.calls().size(), 2U);
  clock_.advance(1'800'000);  // silent for a whole interval: fetched again
  ASSERT_TRUE(policy_->log.wait_for(3));
}

TEST_F(PolicyTest, WithoutALiveTheMandatoryTaskInstallsAtOnce) {
  start_on_fakes();
  offer();
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  ASSERT_TRUE(backend_->log.wait_for(3));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"check", "stop", "install 0.1.45000"}));
  EXPECT_EQ(logs_->with_key("update.mandatory_installing")[0].text("version"), kNew);
  for (const std::string& state : events_->of(kStateEvent)) {
    EXPECT_EQ(state.find(R"("live_deadline_at":")"), std::string::npos) << state;
  }
}

TEST_F(PolicyTest, ALiveIsWaitedForAtMostFiveMinutesFromTheFirstPolicy) {
  start_on_fakes();
  offer();
  live_.set(true);
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return s["mandatory"].is_object() && s["mandatory"]["live_deadline_at"] == "2026-01-01T00:05:00.000Z";
  }));
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  clock_.advance(120'000);
  apply_policy(*service_, Version{0, 1, 46000}, std::nullopt);  // a later minimum does not move the deadline
  EXPECT_EQ(mandatory()["live_deadline_at"], "2026-01-01T00:05:00.000Z");
  EXPECT_TRUE(backend_->log.calls().empty());
  clock_.advance(180'000);  // the grace is over: the attempt goes ahead during the live
  ASSERT_TRUE(backend_->log.wait_for(3));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"check", "stop", "install 0.1.45000"}));
  EXPECT_EQ(mandatory()["live_deadline_at"], nullptr);
  live_.set(false);
}

TEST_F(PolicyTest, TheEndOfTheLiveOrForceNowEndsTheWait) {
  struct Case {
    const char* name;
    std::function<void(PolicyTest&)> end_wait;
  };
  const Case cases[] = {
      {"the live ends", [](PolicyTest& t) { t.live_.set(false); }},
      {"force now", [](PolicyTest& t) { ASSERT_TRUE(t.run(updates_force_now(*t.service_)).has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_on_fakes();
    offer();
    live_.set(true);
    apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
    ASSERT_TRUE(events_->wait_for_state(
        [](const json::OrderedValue& s) { return s["mandatory"].is_object() && s["mandatory"]["live_deadline_at"].is_string(); }));
    c.end_wait(*this);
    ASSERT_TRUE(backend_->log.wait_for(3));
    EXPECT_EQ(backend_->log.calls().front(), "check");
    EXPECT_EQ(mandatory()["live_deadline_at"], nullptr);
    live_.set(false);
  }
}

// Each attempt's check sleeps under its time limit, then the retry waits.
TEST_F(PolicyTest, AFailedAttemptIsRetriedAfterAMinuteOrOnForceNow) {
  start_on_fakes();
  backend_->set_check(std::unexpected(UpdateFailure::Network));
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return s["mandatory"]["retry_secs"] == 60; }));
  EXPECT_EQ(phase(), R"({"kind":"error","error":"network"})");
  EXPECT_EQ(logs_->with_key("update.mandatory_check_failed")[0].text("error"), "Network");
  ASSERT_TRUE(clock_.wait_for_sleeps(2));
  backend_->set_check(std::optional<ReleaseInfo>{});
  clock_.advance(60'000);
  ASSERT_TRUE(logs_->wait_for("update.mandatory_no_release"));  // the second attempt, after 60 s
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return s["state"]["error"] == "server"; }));
  ASSERT_TRUE(clock_.wait_for_sleeps(4));
  ASSERT_TRUE(run(updates_force_now(*service_)).has_value());
  ASSERT_TRUE(logs_->wait_for("update.mandatory_no_release", 2));  // the third, at once
  EXPECT_EQ(backend_->log.calls().size(), 3U);
}

TEST_F(PolicyTest, ALiftedPolicyEndsTheTaskWaitingForBusy) {
  start_on_fakes();
  offer();
  std::optional<BusyToken> busy = service_->try_take_busy();  // a check runs
  service_->mandatory_running = true;
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  service_->mandatory_running = false;
  spawn_mandatory();
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  apply_policy(*service_, std::nullopt, std::nullopt);
  clock_.advance(1'000);
  ASSERT_TRUE(task_ended_.wait_for(1));
  EXPECT_TRUE(backend_->log.calls().empty());
  EXPECT_FALSE(service_->mandatory_running.load());
}

TEST_F(PolicyTest, WhileAPolicyAppliesAFoundReleaseIsOnlyKeptForTheMandatoryTask) {
  start_on_fakes({.flag = updates_core::AutoUpdateFlag::On});
  service_->mandatory_running = true;
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  const std::string before = phase();
  const ReleaseInfo found = release(kNew, kPackagePath, package_);
  for (const auto origin : {updates_core::CheckOrigin::Auto, updates_core::CheckOrigin::Manual}) {
    run(run_notice_flow(service_, found, origin, StartedBy::Agent));
  }
  EXPECT_EQ(service_->with_state([](const LiveUpdateState& s) { return s.pending_release; }), found);
  EXPECT_EQ(phase(), before);
  EXPECT_TRUE(events_->of(kNoticeEvent).empty());
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_EQ(logs_->count("update.notice"), 0U);
}

// A policy that remains after its task ended (an install that went through, then no restart)
// gets a task again with its next update.
TEST_F(PolicyTest, APolicyIsNeverLeftWithoutItsTask) {
  start_on_fakes();
  offer();
  service_->mandatory_running = true;
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  service_->mandatory_running = false;
  spawn_mandatory();
  ASSERT_TRUE(task_ended_.wait_for(1));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"check", "stop", "install 0.1.45000"}));
  set_phase(*service_, updates_core::UpdatePhase::of(updates_core::PhaseKind::Idle));
  apply_policy(*service_, Version{0, 1, 45000}, std::nullopt);
  ASSERT_TRUE(backend_->log.wait_for(6));
  EXPECT_EQ(backend_->log.count("check"), 2U);
}

}  // namespace
}  // namespace policy_test
}  // namespace qv::app::updates
