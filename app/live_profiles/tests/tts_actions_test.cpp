// Tests of the speech adapter on a fake voice port: ticket bits, the relay's filter and mapping,
// the refusals answered at once, and the listener's life.
#include "live_profiles/services/tts_actions.hpp"

#include <gtest/gtest.h>

#include "voice_fixture.hpp"

namespace qv::app::live_profiles {
namespace tts_actions_test {
namespace {

namespace la = live_actions;
namespace va = voice_runtime::answer;
using testing::FakeVoicePort;

// "<local> <kind>" for each answer on the channel.
std::vector<std::string> answers(async::QueueReceiver<la::OrchestratorCommand>& rx) {
  // Empties the channel, so a later call shows only what came after this one.
  std::vector<std::string> out;
  while (auto command = rx.try_recv()) {
    // std::get throws on any other command, which fails the test.
    const auto& voice = std::get<la::command::Voice>(*command);
    std::string kind = std::visit(
        [](const auto& a) -> std::string {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, la::VoicePrepared>) {
            return "prepared " + std::to_string(a.duration_ms);
          } else if constexpr (std::is_same_v<A, la::VoiceStarted>) {
            return "started";
          } else if constexpr (std::is_same_v<A, la::VoiceFinished>) {
            return "ended";
          } else {
            // The remaining answer type must have a code; a new answer type without one would not
            // compile here.
            return "failed " + a.code;
          }
        },
        voice.answer);
    out.push_back(std::to_string(voice.ticket) + " " + kind);
  }
  return out;
}

TEST(ActionTicket, BitsMaskingAndOwnership) {
  // Bit 63 marks an action, the 23 bits from bit 40 hold the instance and the low 40 bits the
  // local number.
  EXPECT_EQ(action_ticket(1, 5), (std::uint64_t{1} << 63) | (std::uint64_t{1} << 40) | 5);
  EXPECT_EQ(action_ticket(kInstanceMask + 1, 5), std::uint64_t{1} << 63 | 5) << "ids wrap at 2^23 to 0";
  // kLocalMask + 2 is 2^40 + 1, which leaves 1 after the cut.
  EXPECT_EQ(action_ticket(3, kLocalMask + 2), action_ticket(3, 1)) << "the local number is cut to 40 bits";
  EXPECT_EQ(local_of(3, action_ticket(3, 77)), 77U);
  EXPECT_EQ(local_of(4, action_ticket(3, 77)), std::nullopt);
  EXPECT_EQ(local_of(3, action_ticket(3, 77) & ~kTicketFlag), std::nullopt) << "bit 63 clear: a voice command";
  const std::uint32_t first = next_voice_instance();
  EXPECT_EQ(next_voice_instance(), (first + 1) & kInstanceMask);
}

// The port starts stopped, so with_actions fails and the adapter itself has to answer, under the
// caller's local number. The inner block ends the adapter's life so that the removal of its
// listener can be checked.
TEST(TtsActions, RequestsGoThroughThePortAndRefusalsAnswerAtOnce) {
  auto port = std::make_shared<FakeVoicePort>();
  auto [tx, rx] = async::unbounded<la::OrchestratorCommand>();
  {
    TtsActions tts(port, tx);
    EXPECT_EQ(port->listeners.size(), 1U);
    tts.prepare_speech(1, "hola", std::nullopt, std::nullopt);
    tts.play_sound_now(2, "/tmp/a.wav", la::TtsPolicy::Duck, 1.0F);
    EXPECT_EQ(answers(rx), (std::vector<std::string>{"1 failed VOICE_ENGINE_INIT", "2 failed VOICE_ENGINE_INIT"}));
    port->running = true;
    // The port has no probe, so accepted requests succeed without reaching a pipeline. Success is
    // silent: answers come later through the listener.
    tts.speak_now(3, "hola", std::string(" p1 "), std::string("es"), la::TtsPolicy::Wait);
    tts.prepare_sound(4, "/tmp/a.wav", 0.5F);
    tts.cancel(3);
    EXPECT_TRUE(answers(rx).empty());
    // Taken before the two bad requests, to prove that they are refused before with_actions is
    // called.
    const int calls = port->calls;
    tts.speak_now(5, "hola", std::nullopt, std::string("xx"), la::TtsPolicy::Wait);
    // kLocalMask + 1 would be cut to 0 inside a ticket and its answers would carry the wrong
    // number. The refusal carries the full number.
    tts.play_prepared(kLocalMask + 1, la::TtsPolicy::Wait);
    EXPECT_EQ(answers(rx), (std::vector<std::string>{"5 failed VOICE_INVALID_INPUT",
                                                     std::to_string(kLocalMask + 1) + " failed VOICE_INVALID_INPUT"}));
    EXPECT_EQ(port->calls, calls) << "neither an unknown language nor an aliasing number reaches the voice";
  }
  EXPECT_TRUE(port->listeners.empty()) << "the relay goes with the adapter";
}

TEST(TtsActions, TheRelayForwardsOnlyItsOwnTicketsMapped) {
  auto port = std::make_shared<FakeVoicePort>();
  auto [tx, rx] = async::unbounded<la::OrchestratorCommand>();
  TtsActions tts(port, tx);
  // Shares the channel with the first adapter, so an answer forwarded by both relays would show up
  // twice.
  TtsActions other(port, tx);
  const auto at = std::chrono::steady_clock::now();
  const auto event = [&](voice_runtime::AnswerKind kind, std::uint64_t ticket) {
    return voice_runtime::ActionAnswer{std::move(kind), ticket, at, 0};
  };
  const std::uint32_t mine = tts.instance();
  port->hear(event(va::Prepared{1200, false}, action_ticket(mine, 7)));
  port->hear(event(va::Started{40}, action_ticket(mine, 7)));
  port->hear(event(va::Ended{}, action_ticket(mine, 7)));
  port->hear(event(va::Failed{"VOICE_SYNTHESIS", "runtime_restarted"}, action_ticket(mine, 8)));
  // The ticket is the adapter's own, but this kind has no counterpart among the orchestrator's
  // answers, so nothing is forwarded.
  port->hear(event(va::EngineReady{}, action_ticket(mine, 9)));
  port->hear(event(va::Ended{}, action_ticket(other.instance(), 7)));
  // A bare 7 has bit 63 clear, so neither relay takes it for an action. Six events were heard
  // after the first and five answers are expected from all seven.
  port->hear(event(va::Ended{}, 7));
  EXPECT_EQ(answers(rx), (std::vector<std::string>{"7 prepared 1200", "7 started", "7 ended", "8 failed VOICE_SYNTHESIS",
                                                   "7 ended"}))
      << "the last is the other adapter's own";
}

}  // namespace
}  // namespace tts_actions_test
}  // namespace qv::app::live_profiles
