// Tests of the expansion of input actions into timed plans: pitch, order, totals.
#include "qv/keys_inject/input_plan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::keys_inject {
namespace input_plan_test {
namespace {

using Steps = std::vector<TimedStep>;

InputPlan plan_of(const InputAction& action) {
  auto plan = build_input_plan(action);
  EXPECT_TRUE(plan) << plan.error().message();
  return plan.value_or(InputPlan{});
}

KeyPress press(std::vector<KeyChord> chords, std::uint32_t times, std::uint32_t interval_ms, std::uint32_t hold_ms) {
  return KeyPress{std::move(chords), times, interval_ms, hold_ms};
}

TEST(InputPlanKeys, ChordHoldsModifiersAroundTheKey) {
  const InputPlan plan = plan_of(press({{{Key::Ctrl, Key::Shift}, Key::S}}, 1, 100, 40));
  const Steps expected = {
      {0, KeyDown{Key::Ctrl}},   {0, KeyDown{Key::Shift}},   {0, KeyDown{Key::S}},
      {40000, KeyUp{Key::S}},    {40000, KeyUp{Key::Shift}}, {40000, KeyUp{Key::Ctrl}},
  };
  EXPECT_EQ(plan.steps, expected);
  EXPECT_EQ(plan.total_us, 40000U);
}

TEST(InputPlanKeys, PitchIsTheIntervalOrHoldPlusTenMilliseconds) {
  struct Case {
    std::uint32_t interval_ms, hold_ms;
    std::uint64_t second_start_us;
  };
  for (const Case c : {Case{100, 40, 100000}, Case{20, 40, 50000}, Case{0, 10, 20000}, Case{50, 40, 50000},
                       Case{49, 40, 50000}}) {
    const InputPlan plan = plan_of(press({{{}, Key::A}, {{}, Key::B}}, 1, c.interval_ms, c.hold_ms));
    ASSERT_EQ(plan.steps.size(), 4U);
    EXPECT_EQ(plan.steps[2], (TimedStep{c.second_start_us, KeyDown{Key::B}})) << c.interval_ms << "/" << c.hold_ms;
    EXPECT_EQ(plan.total_us, c.second_start_us + c.hold_ms * 1000U);
  }
}

TEST(InputPlanKeys, TimesRepeatsTheWholeListInOrder) {
  const InputPlan plan = plan_of(press({{{}, Key::A}, {{}, Key::B}}, 3, 100, 40));
  ASSERT_EQ(plan.steps.size(), 12U);
  const Key order[] = {Key::A, Key::B, Key::A, Key::B, Key::A, Key::B};
  for (std::size_t n = 0; n < 6; ++n) {
    EXPECT_EQ(plan.steps[2 * n], (TimedStep{n * 100000, KeyDown{order[n]}})) << n;
    EXPECT_EQ(plan.steps[2 * n + 1], (TimedStep{n * 100000 + 40000, KeyUp{order[n]}})) << n;
  }
  EXPECT_EQ(plan.total_us, 540000U);
}

TEST(InputPlanMouse, ClickWithPositionMovesFirst) {
  MouseClick click;
  click.button = MouseButton::Right;
  click.clicks = 2;
  click.interval_ms = 20;
  click.hold_ms = 40;
  click.position = Point{100, -20};
  const InputPlan plan = plan_of(click);
  const Steps expected = {
      {0, Move{100, -20, false}},         {0, ButtonDown{MouseButton::Right}},     {40000, ButtonUp{MouseButton::Right}},
      {50000, ButtonDown{MouseButton::Right}}, {90000, ButtonUp{MouseButton::Right}},
  };
  EXPECT_EQ(plan.steps, expected);
  EXPECT_EQ(plan.total_us, 90000U);
}

TEST(InputPlanMouse, ClickWithoutPositionAndMove) {
  const InputPlan click = plan_of(MouseClick{});
  EXPECT_EQ(click.steps, (Steps{{0, ButtonDown{MouseButton::Left}}, {40000, ButtonUp{MouseButton::Left}}}));
  const InputPlan move = plan_of(MouseMove{-3, 4, true});
  EXPECT_EQ(move.steps, (Steps{{0, Move{-3, 4, true}}}));
  EXPECT_EQ(move.total_us, 0U);
}

TEST(InputPlanText, OneTextStepPerCharacter) {
  const InputPlan plain = plan_of(TypeText{"h\xC3\xA9llo", 15, false});
  const Steps expected = {{0, Text{"h"}}, {15000, Text{"\xC3\xA9"}}, {30000, Text{"l"}}, {45000, Text{"l"}},
                          {60000, Text{"o"}}};
  EXPECT_EQ(plain.steps, expected);
  EXPECT_EQ(plain.total_us, 60000U);

  const InputPlan with_enter = plan_of(TypeText{"h\xC3\xA9llo", 15, true});
  ASSERT_EQ(with_enter.steps.size(), 7U);
  EXPECT_EQ(with_enter.steps[5], (TimedStep{75000, KeyDown{Key::Enter}}));
  EXPECT_EQ(with_enter.steps[6], (TimedStep{115000, KeyUp{Key::Enter}}));
  EXPECT_EQ(with_enter.total_us, 115000U);

  EXPECT_EQ(plan_of(TypeText{"x", 15, false}).total_us, 0U);
  // With no interval every character and Enter's press share the instant 0, in text order.
  const InputPlan burst = plan_of(TypeText{"ab", 0, true});
  EXPECT_EQ(burst.steps, (Steps{{0, Text{"a"}}, {0, Text{"b"}}, {0, KeyDown{Key::Enter}}, {40000, KeyUp{Key::Enter}}}));
}

TEST(InputPlanWait, HasNoStepsAndItsDuration) {
  EXPECT_EQ(plan_of(Wait{0}), (InputPlan{{}, 0}));
  EXPECT_EQ(plan_of(Wait{250}), (InputPlan{{}, 250000}));
}

TEST(InputPlan, RefusedActionsGiveTheValidationError) {
  EXPECT_EQ(build_input_plan(Wait{60001}).error(), InputActionError::out_of_range("ms", 60001, 0, 60000));
  KeyPress seventeen;
  seventeen.keys.assign(17, KeyChord{{}, Key::A});
  EXPECT_EQ(build_input_plan(seventeen).error(), InputActionError::too_many(16));
}

TEST(InputPlan, StepsAreInTimeOrderAndTheTotalCoversThem) {
  const InputAction actions[] = {
      press({{{Key::Alt}, Key::Tab}, {{}, Key::Enter}}, 7, 0, 33),
      MouseClick{MouseButton::Middle, 9, 11, 12, Point{1, 2}},
      TypeText{"hola mundo", 3, true},
  };
  for (const InputAction& action : actions) {
    const InputPlan plan = plan_of(action);
    ASSERT_FALSE(plan.steps.empty());
    for (std::size_t i = 1; i < plan.steps.size(); ++i) EXPECT_LE(plan.steps[i - 1].at_us, plan.steps[i].at_us);
    EXPECT_GE(plan.total_us, plan.steps.back().at_us);
  }
}

}  // namespace
}  // namespace input_plan_test
}  // namespace qv::keys_inject
