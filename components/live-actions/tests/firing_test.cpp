// Tests of the firing steps: units, audience, the rule's, the user's and the global cooldowns.
#include "qv/live_actions/firing.hpp"

#include <gtest/gtest.h>

#include "event_fixture.hpp"
#include "profile_fixture.hpp"
#include "qv/live_actions/compile.hpp"

namespace qv::live_actions {
namespace firing_test {
namespace {

using namespace std::chrono_literals;
using testing::event_of;
using testing::profile_json;
using testing::rule_json;
using testing::streak_gift;

constexpr std::int64_t kStartMs = 1'800'000'000'000;
const std::string kWait = R"({"action_key": "wait", "params": {"ms": 10}})";

// Records what the firing steps asked for; queues up to `room` runs in all.
class RecordingHost final : public FiringHost {
 public:
  void passed_audience(const RuleEvent&) override {}
  std::uint32_t queue(const Firing& firing) override {
    const std::uint32_t queued = std::min(firing.units, room);
    room -= queued;
    log.push_back("fire " + firing.rule->rule_id + " x" + std::to_string(firing.units) + " queued " +
                  std::to_string(queued));
    return queued;
  }
  void skip(const FiringSkip& skip) override {
    log.push_back("skip " + skip.rule->rule_id + " " + std::string(as_str(skip.reason)) + " " +
                  std::to_string(skip.remaining_ms));
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }

  std::uint32_t room = 1000;
  std::vector<std::string> log;
};

CompiledProfile compiled(std::string_view rules, std::string_view top = "") {
  auto out = compile_profile(testing::profile_of(profile_json(rules, top)));
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : CompiledProfile{};
}

struct Clock {
  Instant now{};
  std::int64_t now_ms = kStartMs;
  void advance(std::chrono::steady_clock::duration by) {
    now += by;
    now_ms += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
  }
};

class FiringTest : public ::testing::Test {
 protected:
  std::vector<std::string> fire(const CompiledProfile& profile, const RuleEvent& event) {
    static_cast<void>(fire_event(profile, event, state, clock.now, clock.now_ms, host));
    return host.take();
  }

  FiringState state;
  Clock clock;
  RecordingHost host;
};

using Log = std::vector<std::string>;

TEST_F(FiringTest, StreakEchoFiresNothingAndStartsNoCooldown) {
  const auto profile = compiled(rule_json("gift", kWait,
                                          R"("cooldown_seconds": 30, "trigger": {"type": "gift", "gift_id": "5655",)"
                                          R"( "min_count": 1, "min_diamonds": 0})"));
  EXPECT_EQ(fire(profile, streak_gift(5, false, 5)), Log{"fire gift x5 queued 5"});
  const std::int64_t first_ms = clock.now_ms;
  clock.advance(40s);
  EXPECT_EQ(fire(profile, streak_gift(5)), Log{}) << "the echo adds no gift";
  EXPECT_EQ(state.cooldowns.at("gift"), first_ms) << "the echo must not restart the cooldown";
  clock.advance(1s);
  EXPECT_EQ(fire(profile, streak_gift(7)), Log{"fire gift x2 queued 2"});
  EXPECT_EQ(state.cooldowns.at("gift"), clock.now_ms);
}

TEST_F(FiringTest, OnceRuleFiresOncePerNewGiftsNotPerEcho) {
  const auto profile = compiled(rule_json(
      "once", kWait,
      R"("repeat": {"mode": "once"}, "trigger": {"type": "any_gift", "min_count": 1, "min_diamonds": 0})"));
  Log all;
  for (std::uint32_t total : {1U, 5U, 5U, 5U}) {
    for (std::string& line : fire(profile, streak_gift(total))) all.push_back(std::move(line));
  }
  for (std::string& line : fire(profile, streak_gift(8, true))) all.push_back(std::move(line));
  EXPECT_EQ(all, (Log{"fire once x1 queued 1", "fire once x1 queued 1", "fire once x1 queued 1"}));
}

TEST_F(FiringTest, PerUnitRepeatIsCutToMax) {
  const auto profile = compiled(rule_json(
      "r", kWait, R"("repeat": {"max": 3}, "trigger": {"type": "any_gift", "min_count": 1, "min_diamonds": 0})"));
  EXPECT_EQ(fire(profile, testing::plain_gift("1", 5)), Log{"fire r x3 queued 3"});
  EXPECT_EQ(repeat_units(RepeatMode::PerUnit, 0, 5'000'000'000ULL), UINT32_MAX);
  EXPECT_EQ(repeat_units(RepeatMode::Once, 0, 0), 0U);
}

TEST_F(FiringTest, FullQueueStartsNoCooldown) {
  const auto profile = compiled(rule_json("r", kWait, R"("cooldown_seconds": 60, "cooldown_user_seconds": 60)"),
                                R"("global_cooldown_ms": 5000)");
  host.room = 0;
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"fire r x1 queued 0"});
  EXPECT_FALSE(state.cooldowns.contains("r"));
  EXPECT_FALSE(state.global_until.has_value());
  EXPECT_EQ(state.user_cooldowns.size(), 0U);

  host.room = 10;
  clock.advance(1s);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"fire r x1 queued 1"});
  EXPECT_EQ(state.cooldowns.at("r"), clock.now_ms);
  EXPECT_EQ(state.global_until, clock.now + 5s);
  EXPECT_TRUE(state.user_cooldowns.running("r", "1", clock.now).has_value());
}

TEST_F(FiringTest, PartlyQueuedFiringStartsTheCooldowns) {
  const auto profile =
      compiled(rule_json("r", kWait, R"("trigger": {"type": "any_gift", "min_count": 1, "min_diamonds": 0})"),
                                R"("global_cooldown_ms": 5000)");
  host.room = 1;
  EXPECT_EQ(fire(profile, testing::plain_gift("1", 3)), Log{"fire r x3 queued 1"});
  EXPECT_EQ(state.global_until, clock.now + 5s);
}

TEST_F(FiringTest, UserCooldownSkipsThatUserOnlyAndKeepsTheRuleCooldown) {
  const auto profile = compiled(rule_json("r", kWait, R"("cooldown_user_seconds": 10)"));
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"fire r x1 queued 1"});
  clock.advance(2500ms);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"skip r user_cooldown 7500"});
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow, testing::user("2"))), Log{"fire r x1 queued 1"});
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow, std::nullopt)), Log{"fire r x1 queued 1"})
      << "an event without a user has no user cooldown";
  clock.advance(7500ms);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"fire r x1 queued 1"});
}

TEST_F(FiringTest, GlobalCooldownSkipsTheLaterRulesOfTheSameEvent) {
  const auto profile = compiled(rule_json("first", kWait, R"("priority": 9, "cooldown_seconds": 30)") + ", " +
                                    rule_json("second", kWait, R"("priority": 1, "cooldown_seconds": 30)"),
                                R"("global_cooldown_ms": 1500)");
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)),
            (Log{"fire first x1 queued 1", "skip second global_cooldown 1500"}));
  EXPECT_FALSE(state.cooldowns.contains("second")) << "a skipped firing leaves the rule's cooldown where it was";
  clock.advance(2s);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), (Log{"fire second x1 queued 1", "skip first cooldown 28000"}));
}

TEST_F(FiringTest, CoolingRuleReportsItsRemainingTime) {
  const auto profile = compiled(rule_json("c", kWait, R"("cooldown_seconds": 30)"));
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"fire c x1 queued 1"});
  clock.advance(29'999ms + 999us);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{"skip c cooldown 1"});
  EXPECT_EQ(fire(profile, event_of(EventKind::Share)), Log{}) << "another kind concerns no rule";
}

TEST_F(FiringTest, AudienceFilter) {
  const auto profile =
      compiled(rule_json("subs", kWait, R"("cooldown_seconds": 30, "audience": ["subscriber", "fan_club"])"));
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{});
  EXPECT_FALSE(state.cooldowns.contains("subs"));
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow, std::nullopt)), Log{});
  RuleEvent fan = event_of(EventKind::Follow);
  fan.user->badges.fan_club_level = 3;
  EXPECT_EQ(fire(profile, fan), Log{"fire subs x1 queued 1"});
  clock.advance(1s);
  EXPECT_EQ(fire(profile, event_of(EventKind::Follow)), Log{}) << "no cooldown skip for a viewer the rule is not for";
}

TEST_F(FiringTest, TestEventsNeitherCheckNorStartCooldowns) {
  const auto profile = compiled(rule_json("r", kWait, R"("cooldown_seconds": 30, "cooldown_user_seconds": 30)") +
                                    ", " +
                                    rule_json("likes", kWait, R"("trigger": {"type": "likes_every_n", "n": 10})"),
                                R"("global_cooldown_ms": 5000)");
  RuleEvent test = event_of(EventKind::Follow);
  test.test = true;
  EXPECT_EQ(fire(profile, test), Log{"fire r x1 queued 1"});
  EXPECT_EQ(fire(profile, test), Log{"fire r x1 queued 1"});
  EXPECT_TRUE(state.cooldowns.empty());
  EXPECT_FALSE(state.global_until.has_value());
  RuleEvent test_likes = testing::likes(25);
  test_likes.test = true;
  EXPECT_EQ(fire(profile, test_likes), Log{"fire likes x2 queued 2"});
  EXPECT_TRUE(state.like_totals.empty());
  EXPECT_EQ(fire(profile, testing::likes(25)), Log{"fire likes x2 queued 2"});
  EXPECT_EQ(state.like_totals.at(testing::kLive).at("likes"), 25U);
}

TEST(FiringState, ClearResetsEverything) {
  FiringState state;
  state.cooldowns["r"] = 1;
  state.like_totals["l"]["r"] = 2;
  static_cast<void>(state.streaks.gift_units(streak_gift(3), Instant{}));
  state.user_cooldowns.set("r", "u", Instant{} + 1s, Instant{});
  state.global_until = Instant{};
  state.clear();
  EXPECT_TRUE(state.cooldowns.empty());
  EXPECT_TRUE(state.like_totals.empty());
  EXPECT_EQ(state.streaks.size(), 0U);
  EXPECT_EQ(state.user_cooldowns.size(), 0U);
  EXPECT_FALSE(state.global_until.has_value());
}

TEST(UserCooldowns, PrunedAtTheirCap) {
  UserCooldowns cooldowns;
  const Instant t0{};
  for (std::size_t i = 0; i < kMaxUserCooldowns; ++i) {
    cooldowns.set("r", std::to_string(i), t0 + 10s + std::chrono::milliseconds(i), t0);
  }
  cooldowns.set("r", "new", t0 + 20s, t0);
  EXPECT_EQ(cooldowns.size(), kMaxUserCooldowns);
  EXPECT_FALSE(cooldowns.running("r", "0", t0).has_value()) << "the one ending first made room";
  EXPECT_TRUE(cooldowns.running("r", "1", t0).has_value());
  cooldowns.set("r", "later", t0 + 30s, t0 + 15s);
  EXPECT_EQ(cooldowns.size(), 2U) << "every passed entry went";
}

}  // namespace
}  // namespace firing_test
}  // namespace qv::live_actions
