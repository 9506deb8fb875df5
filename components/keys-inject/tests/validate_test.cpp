// Tests of the bounds of every input action, in their checking order, and of the plan caps.
#include <gtest/gtest.h>

#include <string>

#include "qv/keys_inject/input_plan.hpp"

namespace qv::keys_inject {
namespace validate_test {
namespace {

// Builds identical chords of a bare A and leaves the other fields at their defaults; press(0)
// gives the action without chords that the refusal cases need.
KeyPress press(std::size_t chords = 1) {
  KeyPress a;
  a.keys.assign(chords, KeyChord{{}, Key::A});
  return a;
}

// Appends the piece whole each time, so a multi-byte character stays valid UTF-8 and n counts
// characters rather than bytes.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ValidateInputAction, AcceptsTheBoundsThemselves) {
  // The largest chord count and the longest interval cannot share one action: 16 chords a minute
  // apart last 15 minutes and break the plan cap. Ten chords take 9 * 60,000 + 10 = 540,010 ms,
  // and the count of 16 is tried separately below.
  KeyPress keys = press(10);  // nine minutes between the first and the last press
  keys.times = 1;
  keys.interval_ms = 60000;
  keys.hold_ms = 10;
  KeyPress sixteen = press(16);
  MouseClick click;
  // The most clicks are paired with the shortest interval for the same reason: 100 clicks a minute
  // apart exceed the plan's duration.
  click.clicks = 100;
  click.interval_ms = 0;
  click.hold_ms = 10;
  const InputAction accepted[] = {
      keys,
      sixteen,
      click,
      MouseMove{-5, 7, true},
      TypeText{"a", 0, false},
      TypeText{repeat("\xF0\x9F\x98\x80", 500), 1000, true},  // 500 emoji, 2000 bytes
      TypeText{"caf\xC3\xA9\xC2\xA0ok", 15, false},          // U+00A0 is no control character
      Wait{0},
      Wait{60000},
  };
  for (const InputAction& action : accepted) {
    const auto valid = validate_input_action(action);
    // The streamed part is evaluated only when the check fails, so error() is not called on an
    // accepted action. index() tells which alternative of the variant was refused, not the
    // position in the array.
    EXPECT_TRUE(valid) << action.index() << ": " << valid.error().message();
  }
}

TEST(ValidateInputAction, RefusesInCheckingOrder) {
  struct Case {
    std::string_view what;
    InputAction action;
    InputActionError error;
  };
  // Sets every number of a key press explicitly, so a row can break several fields at once and
  // show which one is reported.
  auto keys = [](std::size_t chords, std::uint32_t times, std::uint32_t interval, std::uint32_t hold) {
    KeyPress a = press(chords);
    a.times = times;
    a.interval_ms = interval;
    a.hold_ms = hold;
    return a;
  };
  auto click = [](std::uint32_t clicks, std::uint32_t interval, std::uint32_t hold) {
    MouseClick a;
    a.clicks = clicks;
    a.interval_ms = interval;
    a.hold_ms = hold;
    return a;
  };
  // Several rows break more than one rule, and the expected error is the one checked first. Key
  // presses go chord count, times, interval, hold; clicks go count, interval, hold; text goes
  // length, control characters, character interval. With keys(1, 0, 99999, 0), for example, times,
  // interval and hold are all out of range and only times is reported. Reordering the checks in
  // the validator breaks these rows.
  const Case cases[] = {
      {"no chord", keys(0, 0, 99999, 0), InputActionError::empty()},
      {"17 chords beat every other field", keys(17, 0, 99999, 0), InputActionError::too_many(16)},
      {"times 0", keys(1, 0, 99999, 0), InputActionError::out_of_range("times", 0, 1, 1000)},
      {"times 1001", keys(1, 1001, 100, 40), InputActionError::out_of_range("times", 1001, 1, 1000)},
      {"interval 60001", keys(1, 1, 60001, 0), InputActionError::out_of_range("interval_ms", 60001, 0, 60000)},
      {"hold 9", keys(1, 1, 100, 9), InputActionError::out_of_range("hold_ms", 9, 10, 60000)},
      {"hold 60001", keys(1, 1, 100, 60001), InputActionError::out_of_range("hold_ms", 60001, 10, 60000)},
      {"clicks 0", click(0, 99999, 0), InputActionError::out_of_range("clicks", 0, 1, 100)},
      {"clicks 101", click(101, 100, 40), InputActionError::out_of_range("clicks", 101, 1, 100)},
      {"click interval", click(1, 60001, 0), InputActionError::out_of_range("interval_ms", 60001, 0, 60000)},
      {"click hold", click(1, 100, 9), InputActionError::out_of_range("hold_ms", 9, 10, 60000)},
      {"empty text", TypeText{"", 5000, false}, InputActionError::text_length(0, 1, 500)},
      {"501 characters", TypeText{repeat("a", 501), 0, false}, InputActionError::text_length(501, 1, 500)},
      {"tab", TypeText{"a\tb", 5000, false}, InputActionError::control_char()},
      {"line feed", TypeText{"a\nb", 0, false}, InputActionError::control_char()},
      {"DEL", TypeText{"a\x7F", 0, false}, InputActionError::control_char()},
      {"U+0085", TypeText{"a\xC2\x85", 0, false}, InputActionError::control_char()},
      {"U+009F", TypeText{"\xC2\x9F", 0, false}, InputActionError::control_char()},
      {"char interval", TypeText{"ab", 1001, false},
       InputActionError::out_of_range("char_interval_ms", 1001, 0, 1000)},
      {"wait 60001", Wait{60001}, InputActionError::out_of_range("ms", 60001, 0, 60000)},
  };
  for (const Case& c : cases) {
    const auto valid = validate_input_action(c.action);
    // Must be an ASSERT: the next line reads error(), which an accepted action does not have.
    ASSERT_FALSE(valid) << c.what;
    EXPECT_EQ(valid.error(), c.error) << c.what << ": " << valid.error().message();
  }
}

TEST(ValidateInputAction, CapsAPlansDurationAndSteps) {
  // 100 clicks a minute apart would take 99 * 60 s + 40 ms.
  MouseClick slow;
  slow.clicks = 100;
  slow.interval_ms = 60000;
  // The hold was not set here, so the 40 ms in 5,940,040 is the default hold of a click.
  EXPECT_EQ(validate_input_action(slow).error(), InputActionError::plan_too_long(5940040, kMaxPlanTotalMs));
  // Exactly ten minutes passes: 11 clicks 60 s apart, the last held 0.01 s -> over by 10 ms.
  slow.clicks = 11;
  slow.hold_ms = 10;
  // Eleven clicks have ten gaps, and only the last hold adds to them: 10 * 60,000 + 10 = 600,010
  // ms.
  EXPECT_EQ(validate_input_action(slow).error(), InputActionError::plan_too_long(600010, kMaxPlanTotalMs));
  slow.interval_ms = 59999;
  // One millisecond less per gap gives 10 * 59,999 + 10 = 600,000 ms, which is accepted, so the
  // cap itself is still allowed.
  EXPECT_TRUE(validate_input_action(slow));

  // 16 chords pressed 1000 times, each four keys: 128000 steps, and days of key presses at most.
  KeyPress long_run;
  long_run.keys.assign(16, KeyChord{{Key::Ctrl, Key::Alt, Key::Shift}, Key::X});
  long_run.times = 1000;
  long_run.interval_ms = 60000;
  long_run.hold_ms = 60000;
  const auto refused = validate_input_action(long_run);
  ASSERT_FALSE(refused);
  // Only the code is compared. The plan breaks both caps, with 16,000 presses of 8 steps each, so
  // this also fixes that the duration is checked before the step count.
  EXPECT_EQ(refused.error().code, Code::PlanTooLong);

  // Fast presses stay short but would hold too many steps: 1000 x 6 chords x 2 = 12000.
  KeyPress many;
  // A chord without modifiers costs two steps, one down and one up.
  many.keys.assign(6, KeyChord{{}, Key::X});
  many.times = 1000;
  many.interval_ms = 0;
  many.hold_ms = 10;
  EXPECT_EQ(validate_input_action(many).error(), InputActionError::plan_too_many_steps(12000, kMaxPlanSteps));
  many.keys.resize(5);  // 10000 steps
  // 5 * 1000 * 2 = 10,000 steps must pass, so lowering the step cap below that breaks this test.
  EXPECT_TRUE(validate_input_action(many));
}

TEST(ValidateInputAction, TheLongestTextIsWithinTheCaps) {
  // 500 characters at 1000 ms come to roughly 500 s, below the ten-minute cap, so the limits on
  // text alone keep a plan short enough.
  EXPECT_TRUE(validate_input_action(TypeText{repeat("x", 500), 1000, true}));
}

}  // namespace
}  // namespace validate_test
}  // namespace qv::keys_inject
