// Tests of the sound desk on a fake voice port: refusals answered at once, outcomes of its own
// tickets, the 5 s bound, and the volume.
#include "live_profiles/services/sound_desk.hpp"

#include <gtest/gtest.h>

#include "live_profiles/commands/sound_commands.hpp"
#include "live_profiles/services/tts_actions.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "voice_fixture.hpp"

namespace qv::app::live_profiles {
namespace sound_desk_test {
namespace {

using testing::FakeVoicePort;
namespace va = voice_runtime::answer;

voice_runtime::ActionAnswer event(voice_runtime::AnswerKind kind, std::uint64_t ticket) {
  return voice_runtime::ActionAnswer{std::move(kind), ticket, std::chrono::steady_clock::now(), 0};
}

class SoundDeskTest : public ::testing::Test {
 protected:
  async::VirtualClock clock_;
  async::testing::Loop loop_;
  std::shared_ptr<FakeVoicePort> port_ = std::make_shared<FakeVoicePort>();
  std::shared_ptr<SoundDesk> desk_ = SoundDesk::create(port_, clock_);
};

TEST_F(SoundDeskTest, RefusalsAnswerAtOnceWithoutTheVoice) {
  const struct {
    const char* path;
    bool desk;
    bool running;
    const char* answer;
    int asks;  // calls that reached the voice port
  } cases[] = {
      {"sonido.wav", true, true, R"({"ok":false,"code":"VOICE_INVALID_INPUT"})", 0},
      {"   ", true, true, R"({"ok":false,"code":"VOICE_INVALID_INPUT"})", 0},
      {"/s/a.wav", false, true, R"({"ok":false,"code":"VOICE_ENGINE_INIT"})", 0},
      {" /s/a.wav ", true, false, R"({"ok":false,"code":"VOICE_ENGINE_INIT"})", 1},
  };
  for (const auto& c : cases) {
    port_->running = c.running;
    const int calls = port_->calls;
    const auto answer = loop_.finish(live_profiles_preview_sound({c.path, {}}, c.desk ? desk_ : nullptr));
    EXPECT_EQ(answer.dump(), c.answer) << c.path;
    EXPECT_EQ(port_->calls - calls, c.asks) << c.path;
  }
  EXPECT_EQ(desk_->pending(), 0U);
}

TEST_F(SoundDeskTest, OutcomesOfItsOwnTicketsAndTheFiveSecondBound) {
  port_->running = true;
  auto checked = loop_.start(desk_->check(" /s/a.wav", 40));
  loop_.run();
  ASSERT_EQ(desk_->pending(), 1U);
  const std::uint64_t first = action_ticket(desk_->instance(), 1);
  port_->hear(event(va::Prepared{700, false}, action_ticket(desk_->instance() + 1, 1)));
  port_->hear(event(va::Ended{}, first));
  loop_.run();
  EXPECT_FALSE(checked.done()) << "another instance's ticket and an end leave it waiting";
  const int calls = port_->calls;
  port_->hear(event(va::Prepared{700, false}, first));
  loop_.run();
  ASSERT_TRUE(checked.returned());
  EXPECT_EQ(checked.value(), (SoundCheck{true, 700, std::nullopt}));
  EXPECT_EQ(port_->calls, calls + 1) << "a checked sound is released";

  auto played = loop_.start(desk_->preview("/s/b.ogg", std::nullopt));
  loop_.run();
  port_->hear(event(va::Failed{"VOICE_SOUND_DECODE", "bad"}, action_ticket(desk_->instance(), 2)));
  loop_.run();
  ASSERT_TRUE(played.returned());
  EXPECT_EQ(played.value(), (SoundCheck{false, std::nullopt, "VOICE_SOUND_DECODE"}));

  auto silent = loop_.start(desk_->preview("/s/c.mp3", 0));
  loop_.run();
  clock_.advance(kSoundWaitMs - 1);
  loop_.run();
  EXPECT_FALSE(silent.done());
  clock_.advance(1);
  loop_.run();
  ASSERT_TRUE(silent.returned());
  EXPECT_EQ(silent.value(), (SoundCheck{false, std::nullopt, "LIVE_SOUND_TIMEOUT"}));
  EXPECT_EQ(desk_->pending(), 0U);
  port_->hear(event(va::Started{}, action_ticket(desk_->instance(), 3)));
  EXPECT_EQ(desk_->pending(), 0U) << "a late event finds nothing";
}

TEST(SoundGain, PercentCappedAtAHundredAndEightyByDefault) {
  EXPECT_FLOAT_EQ(sound_gain(150), 1.0F);
  EXPECT_FLOAT_EQ(sound_gain(0), 0.0F);
  EXPECT_FLOAT_EQ(sound_gain(40), 0.4F);
  EXPECT_FLOAT_EQ(sound_gain(std::nullopt), 0.8F);
  EXPECT_TRUE(is_absolute_path("C:\\sonidos\\a.wav"));
  EXPECT_TRUE(is_absolute_path("\\\\servidor\\a.wav"));
  EXPECT_FALSE(is_absolute_path("a/b.wav"));
}

}  // namespace
}  // namespace sound_desk_test
}  // namespace qv::app::live_profiles
