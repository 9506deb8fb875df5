// Tests of test fire: the made-up event, the checks before the countdown, the countdown's notices
// and its end by a later fire, and the answer without an orchestrator.
#include "live_profiles/commands/test_commands.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "qv/async/virtual_clock.hpp"
#include "qv/keys_inject/recording_backend.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace test_fire_test {
namespace {

using namespace testing;
namespace la = live_actions;
using tiktok_decoder::EventKind;

// Gives a rule only the two fields these tests need, an id and the trigger under test; the other
// fields keep their defaults.
la::Rule rule_with(la::Trigger trigger) {
  la::Rule rule;
  rule.rule_id = "r";
  rule.trigger = std::move(trigger);
  return rule;
}

// The rule passed in may be null. Values set in the SimEvent are tried first, then the rule's
// trigger, then the defaults.
TEST(SimEvent, FillsTheKindAndItsPayloadFromTheEventTheRuleAndTheDefaults) {
  const la::Rule comment = rule_with(la::Trigger{la::CommentTrigger{la::CommentMatch::Contains, "hola", false}});
  // The 100 here is the diamond figure that the first gift case below has to reach.
  const la::Rule gift = rule_with(la::Trigger{la::GiftTrigger{"77", 0, 100}});
  const la::Rule likes = rule_with(la::Trigger{la::LikesEveryNTrigger{25}});
  // Fixes the time at 0 and the id suffix at "u", so that ts and id can be compared exactly: 0
  // gives the 1970 timestamp and "u" gives "test:u".
  const auto built = [](const SimEvent& sim, const la::Rule* rule) { return build_sim_event(sim, rule, 0, "u"); };

  const la::RuleEvent from_comment_rule = built({}, &comment);
  EXPECT_EQ(from_comment_rule.kind, EventKind::Comment);
  EXPECT_EQ(from_comment_rule.comment, "hola");
  EXPECT_EQ(from_comment_rule.user->nickname, "Tester");
  EXPECT_EQ(from_comment_rule.user->unique_id, "tester");
  EXPECT_EQ(from_comment_rule.id, "test:u");
  EXPECT_EQ(from_comment_rule.ts, "1970-01-01T00:00:00.000Z");
  EXPECT_TRUE(from_comment_rule.test);
  EXPECT_EQ(from_comment_rule.live_id, "test");
  EXPECT_TRUE(from_comment_rule.user->badges.follower);

  // The unique id derives from the nickname: outer spaces trimmed, letters lowered (Ñ included),
  // the inner space turned into an underscore.
  EXPECT_EQ(built({.nickname = " Gran Ñandú "}, nullptr).user->unique_id, "gran_ñandú");
  EXPECT_EQ(built({.comment = "  "}, nullptr).kind, EventKind::Gift) << "no kind and no rule: a gift";

  struct GiftCase {
    SimEvent sim;
    const la::Rule* rule;
    const char* id;
    const char* name;
    std::uint32_t count;
    std::uint64_t unit;
    std::uint64_t total;
  };
  // In the first case the trigger's 100 diamonds are split over 3 gifts and rounded up: the unit
  // is 34 and the total 3 * 34 = 102, which still reaches 100. Without a rule the unit is 1. An id
  // given without a name doubles as the name, a name given without an id keeps the default id, and
  // a count of 0 is raised to 1.
  const GiftCase gifts[] = {
      {{.count = 3}, &gift, "77", "77", 3, 34, 102},
      {{}, nullptr, "5655", "Rosa", 1, 1, 1},
      {{.gift_id = "77"}, nullptr, "77", "77", 1, 1, 1},
      {{.gift_name = "Oso", .count = 0}, nullptr, "5655", "Oso", 1, 1, 1},
  };
  for (const GiftCase& c : gifts) {
    const la::RuleEvent event = built(c.sim, c.rule);
    // An assertion, because the lines below dereference the optional.
    ASSERT_TRUE(event.gift.has_value());
    EXPECT_EQ(event.gift->gift_id, c.id);
    EXPECT_EQ(event.gift->name, c.name);
    EXPECT_EQ(event.gift->count, c.count);
    EXPECT_EQ(event.gift->diamonds_unit, c.unit);
    EXPECT_EQ(event.gift->diamonds_total, c.total);
  }
  EXPECT_EQ(built({.kind = SimKind::Like}, nullptr).like->count, 100U);
  EXPECT_EQ(built({.kind = SimKind::Like, .likes = 0}, nullptr).like->count, 1U);
  // No kind is given, so the likes trigger picks Like and its own 25 replaces the default 100.
  EXPECT_EQ(built({}, &likes).like->count, 25U);
  EXPECT_EQ(built({.kind = SimKind::Subscribe}, nullptr).subscribe_months, 1U);
  // An explicit kind wins over the rule's trigger, and the gift rule then adds no payload.
  EXPECT_FALSE(built({.kind = SimKind::Follow}, &gift).gift.has_value());
}

// A profile with one follow rule "r1" (service_fixture's), stored as "p".
class TestFire : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    stored("p", 1);
    // The orchestrator factory refuses with "no", so a fire that passes the checks and the
    // countdown ends in COMMON_INTERNAL.
    runtime_ = std::make_shared<LiveRuntime>(
        [](std::uint32_t) -> std::expected<OrchestratorPtr, std::string> { return std::unexpected(std::string("no")); },
        std::make_unique<keys_inject::RecordingBackend>(std::make_shared<keys_inject::RecordingLog>()), clock_,
        [] { return true; });
    state_.runtime = runtime_;
    state_.live_actions = std::make_shared<LiveActionsSwitch>();
    state_.live_actions->set_agent_flag(true);
    // Aliasing pointers with an empty owner: state_ sees the fixture's objects without owning or
    // deleting them. They are inherited members, so they outlive state_.
    state_.profiles = std::shared_ptr<ProfilesService>(std::shared_ptr<void>(), &*profiles_);
    state_.events = std::shared_ptr<platform::UiEventSink>(std::shared_ptr<void>(), &sink_);
  }

  // Returns only with the command's answer, so a fire that counts down must run on its own thread
  // while the test thread moves the clock.
  std::expected<TestFireResult, platform::CommandError> fire(TestFireArgs args) {
    return run(live_profiles_test_fire(std::move(args), state_));
  }
  // Advances the clock by `ms` once the countdown sleeps.
  void tick(std::int64_t ms) {
    // The limit uses real time because virtual time stands still here. Advancing before the
    // countdown sleeps would not wake the sleep that starts afterwards.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock_.sleepers() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    clock_.advance(ms);
  }
  // Takes the payloads out of the sink, so each call gives just the notices since the last one, in
  // order.
  std::vector<std::int64_t> countdown() {
    std::vector<std::int64_t> out;
    for (const auto& [name, payload] : sink_.take_payloads()) {
      if (name == kTestCountdownEvent) out.push_back(payload["remaining_ms"].get<std::int64_t>());
    }
    return out;
  }

  // Declared before runtime_, which is built on it, and so destroyed after it.
  async::VirtualClock clock_;
  std::shared_ptr<LiveRuntime> runtime_;
  LiveProfilesState state_;
};

TEST_F(TestFire, ChecksBeforeTheCountdownFailWithTheirCodes) {
  struct Case {
    const char* name;
    TestFireArgs args;
    bool allowed;
    const char* code;
    std::optional<std::string> reason;
  };
  // 10'001 is one past the limit. The other rows use a countdown of 0, which would still post one
  // notice if the check let it through, so an empty list shows that the refusal came first.
  const Case cases[] = {
      {"countdown too long", {"p", {}, {}, 10'001}, true, "COMMON_VALIDATION_FAILED", {}},
      {"no such profile", {"q", {}, {}, 0}, true, "LIVE_PROFILE_NOT_FOUND", "q"},
      {"no such rule", {"p", "r9", {}, 0}, true, "COMMON_NOT_FOUND", "r9"},
      {"live actions off", {"p", {}, {}, 0}, false, "LIVE_ACTIONS_NOT_ALLOWED", "COMMON_FEATURE_DISABLED"},
  };
  for (const Case& c : cases) {
    state_.live_actions->set_agent_flag(c.allowed);
    const auto answer = fire(c.args);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error().code, c.code) << c.name;
    EXPECT_EQ(answer.error().reason, c.reason) << c.name;
    EXPECT_TRUE(countdown().empty()) << c.name;
  }
  // The last case left live actions off, so this also shows that the range is checked before that
  // flag.
  const auto refused = fire({"p", {}, {}, 10'001});
  ASSERT_EQ(refused.error().fields.size(), 1U);
  EXPECT_EQ(refused.error().fields[0].param, R"({"max":10000,"min":0})");
}

TEST_F(TestFire, CountsDownInFullThenFailsWithoutAnOrchestrator) {
  struct Case {
    std::optional<std::uint32_t> countdown_ms;
    std::vector<std::int64_t> notices;
  };
  // No value means 3000 ms. Steps are 1000 ms with a shorter last one: 2500, 1500, 500, then 0. A
  // countdown of 0 posts only the final notice.
  const Case cases[] = {{std::nullopt, {3000, 2000, 1000, 0}}, {2500, {2500, 1500, 500, 0}}, {0, {0}}};
  for (const Case& c : cases) {
    std::optional<std::expected<TestFireResult, platform::CommandError>> answer;
    // The blank rule id counts as none; taken literally it would fail with COMMON_NOT_FOUND.
    std::jthread firing([&] { answer = fire({"p", std::string("  "), {}, c.countdown_ms}); });
    // One sleep lies between two notices, so four notices need three ticks. For 2500 the third
    // tick overshoots the remaining 500 ms, which does no harm.
    for (std::size_t i = 1; i < c.notices.size(); ++i) tick(1000);
    firing.join();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error().code, "COMMON_INTERNAL");
    EXPECT_EQ(countdown(), c.notices);
  }
}

TEST_F(TestFire, ALaterFireEndsTheRunningCountdown) {
  std::optional<std::expected<TestFireResult, platform::CommandError>> first;
  std::jthread firing([&] { first = fire({"p", {}, {}, 5000}); });
  tick(1000);
  // Waits until the first fire sleeps again, with 4000 ms left, so that the second one meets a
  // running countdown.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (clock_.sleepers() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  std::optional<std::expected<TestFireResult, platform::CommandError>> second;
  std::jthread again([&] { second = fire({"p", {}, {}, 0}); });
  // The clock is not advanced again, so this join returns only because the second fire ended the
  // first one's sleep.
  firing.join();
  again.join();
  // Being replaced is a successful answer marked as cancelled, not an error.
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_TRUE((*first)->cancelled);
  EXPECT_TRUE((*first)->run_ids.empty());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->error().code, "COMMON_INTERNAL") << "no orchestrator";
}

}  // namespace
}  // namespace test_fire_test
}  // namespace qv::app::live_profiles
