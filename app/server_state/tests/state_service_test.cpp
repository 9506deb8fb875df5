// tests/state_service_test.cpp - refreshes of the agent state on a test loop and a virtual clock,
// against a scripted fetcher: outcomes, listeners, the UI event, cooldown and rate limits.
#include "server_state/services/state_service.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "state_fakes.hpp"

namespace qv::app::server_state {
namespace state_service_test {
namespace {

class RecordingListener final : public StateListener {
 public:
  void on_state(const AgentState& state, std::int64_t) override { states.push_back(state.state_version); }
  void on_unchanged(std::int64_t) override { ++unchanged; }
  std::vector<std::string> states;
  int unchanged = 0;
};

class RecordingEvents final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    emitted.push_back(std::string(name) + " " + json::to_text(payload));
  }
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override {
    emitted.push_back(std::string(name) + " " + json::to_text(payload));
  }
  std::vector<std::string> emitted;
};

struct Fixture {
  Fixture() { service.subscribe_state(listener); }
  StateStatus refresh(RefreshTrigger trigger) {
    auto started = loop.start(service.refresh(trigger));
    loop.run();
    EXPECT_TRUE(started.returned());
    return started.value();
  }

  async::VirtualClock clock{kT0, 0};
  async::testing::Loop loop;
  log::ScopedCapture logs;
  std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  StateService service{fetcher, clock, events};
};

TEST(StateService, OutcomesOfOneRefreshAfterAFirstDocument) {
  struct Case {
    std::string name;
    Answer answer;
    RefreshOutcome outcome;
    std::vector<std::string> states;  // on_state calls, the first document's included
    int unchanged;
    std::vector<std::string> events;
    std::size_t failure_logs;
  };
  std::vector<Case> cases;
  cases.push_back({"same version", fetched(document("v1")), RefreshOutcome::Unchanged, {"v1"}, 0, {}, 0});
  cases.push_back({"304", not_modified(), RefreshOutcome::Unchanged, {"v1"}, 1, {}, 0});
  cases.push_back({"new version, other game count", fetched(document("v2", R"({"version":"g1","count":3})")),
                   RefreshOutcome::Updated, {"v1", "v2"}, 0,
                   {R"(state:changed {"games_changed":true,"state_version":"v2","trigger":"push"})"}, 0});
  cases.push_back({"new version, flags only", fetched(document("v2", R"({"version":"g1","count":2})", "{}")),
                   RefreshOutcome::Updated, {"v1", "v2"}, 0,
                   {R"(state:changed {"games_changed":false,"state_version":"v2","trigger":"push"})"}, 0});
  cases.push_back({"503", http(503), RefreshOutcome::Offline, {"v1"}, 0, {}, 0});
  cases.push_back({"network", network(), RefreshOutcome::Offline, {"v1"}, 0, {}, 0});
  cases.push_back({"404", http(404), RefreshOutcome::Failed, {"v1"}, 0, {}, 1});
  cases.push_back({"unreadable", std::unexpected(platform::AuthError{platform::AuthError::Local{"agent/state ilegible: x"}}),
                   RefreshOutcome::Failed, {"v1"}, 0, {}, 1});
  for (Case& c : cases) {
    Fixture f;
    f.fetcher->answers.push_back(fetched(document("v1")));
    f.fetcher->answers.push_back(std::move(c.answer));
    EXPECT_EQ(f.refresh(RefreshTrigger::Session).outcome, RefreshOutcome::Updated) << c.name;
    EXPECT_TRUE(f.events->emitted.empty()) << "the first document raises no UI event";
    f.clock.advance(1'000);
    const StateStatus status = f.refresh(RefreshTrigger::Push);
    EXPECT_EQ(status.outcome, c.outcome) << c.name;
    EXPECT_EQ(f.listener->states, c.states) << c.name;
    EXPECT_EQ(f.listener->unchanged, c.unchanged) << c.name;
    EXPECT_EQ(f.events->emitted, c.events) << c.name;
    EXPECT_EQ(f.logs.sink().events_with_key("state.refresh_failed").size(), c.failure_logs) << c.name;
    EXPECT_EQ(f.fetcher->etags[1], "\"v1\"") << "without an ETag the state version goes back quoted";
  }
}

TEST(StateService, ManualRefreshesCoolDownAndA429BlocksEveryTrigger) {
  Fixture f;
  f.fetcher->answers.push_back(fetched(document("v1"), "\"e1\""));
  EXPECT_EQ(f.refresh(RefreshTrigger::Manual).outcome, RefreshOutcome::Updated);
  f.clock.advance(10'000);
  const StateStatus cooling = f.refresh(RefreshTrigger::Manual);
  EXPECT_EQ(cooling.outcome, RefreshOutcome::Cooldown);
  EXPECT_EQ(cooling.cooldown_until_ms, kT0 + 30'000);
  EXPECT_EQ(f.fetcher->etags.size(), 1U);

  f.fetcher->answers.push_back(http(429));
  EXPECT_EQ(f.refresh(RefreshTrigger::Interval).outcome, RefreshOutcome::RateLimited);
  EXPECT_EQ(f.fetcher->etags.back(), "\"e1\"");
  f.clock.advance(29'000);
  const StateStatus blocked = f.refresh(RefreshTrigger::Session);
  EXPECT_EQ(blocked.outcome, RefreshOutcome::RateLimited);
  EXPECT_EQ(blocked.retry_until_ms, kT0 + 40'000);
  EXPECT_EQ(blocked.cooldown_until_ms, blocked.retry_until_ms);
  EXPECT_EQ(f.fetcher->etags.size(), 2U);

  f.clock.advance(2'000);
  f.fetcher->answers.push_back(http(429, 100'000'000));
  EXPECT_EQ(f.refresh(RefreshTrigger::Push).outcome, RefreshOutcome::RateLimited);
  EXPECT_EQ(f.service.status(std::nullopt).retry_until_ms, kT0 + 41'000 + kMaxRetryAfterMs)
      << "a server-given wait is bounded";
}

TEST(StateService, StatusBeforeAnyFetchAndAfterAChangeOfUser) {
  Fixture f;
  EXPECT_EQ(json::to_text(status_json(f.service.status(std::nullopt))),
            R"({"outcome":null,"cooldown_until_ms":0,"retry_until_ms":0,"state_version":null,"fetched_at_ms":0})");
  f.fetcher->answers.push_back(fetched(document("v1")));
  static_cast<void>(f.refresh(RefreshTrigger::Session));
  EXPECT_EQ(f.service.status(std::nullopt).state_version, "v1");
  f.service.clear_cache();
  const StateStatus cleared = f.service.status(std::nullopt);
  EXPECT_FALSE(cleared.state_version.has_value());
  EXPECT_EQ(cleared.fetched_at_ms, 0);
  EXPECT_FALSE(f.service.state_snapshot().has_value());
}

TEST(AgentStateDocument, OptionalPartsAndRefusedDocuments) {
  const std::string minimal = R"({"state_version":"v","server_time":"t","update_policy":{"min_supported_version":"1"},)"
                              R"("games":{"version":"g","count":0}})";
  auto parsed = parse_agent_state(minimal);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_TRUE(parsed->flags.empty());
  EXPECT_TRUE(parsed->profile.is_null());
  EXPECT_TRUE(parsed->links.is_null());
  EXPECT_FALSE(parsed->flag("overlays"));
  for (const std::string& bad : std::vector<std::string>{
           std::string(R"({"state_version":"v","server_time":"t","update_policy":{"min_supported_version":"1"}})"),
        document("v", R"({"version":"g","count":-1})"), document("v", R"({"version":"g","count":1.5})"),
        R"({"state_version":"v","state_version":"w","server_time":"t","update_policy":{"min_supported_version":"1"},)"
        R"("games":{"version":"g","count":0}})"}) {
    auto refused = parse_agent_state(bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_TRUE(refused.error().starts_with("agent/state ilegible: ")) << refused.error();
  }
}

}  // namespace
}  // namespace state_service_test
}  // namespace qv::app::server_state
