// tests/simulation_commands_test.cpp - the chat simulation's three commands and their answers.
#include "voice/commands/simulation.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"

namespace qv::app::voice {
namespace simulation_commands_test {
namespace {

class SimulationCommands : public test::CommandFixture {};

// Walks the commands through their states: refused with no runtime, started, queried, stopped,
// then stopped again with nothing running.
TEST_F(SimulationCommands, StartStatusAndStop) {
  // With count and rate left out, the answer to the start shows the values that stand in: 30
  // messages at a rate of 1.0.
  const SimulateArgs spanish{voice_core::Lang::Es, std::nullopt, std::nullopt};
  EXPECT_EQ(run(voice_simulate_chat(runtime_, service_, spanish)).error().code, "VOICE_ENGINE_INIT");
  EXPECT_EQ(run(voice_simulate_stop(runtime_, service_)).error().code, "VOICE_ENGINE_INIT");
  start();

  const json::OrderedValue started = run(voice_simulate_chat(runtime_, service_, spanish)).value();
  EXPECT_EQ(json::to_text(started),
            R"({"running":true,"lang":"es","total":30,"sent":0,"rate":1.0,"reader_enabled":false})");
  const json::OrderedValue status = run(voice_simulate_status(runtime_, service_)).value();
  EXPECT_TRUE(status["running"].get<bool>());
  // Status does not repeat the start's answer: even during a run the language is null and the rate
  // is 0.0, while the total is the real one.
  EXPECT_TRUE(status["lang"].is_null());
  EXPECT_EQ(status["total"], 30);
  EXPECT_EQ(status["rate"], 0.0);

  EXPECT_EQ(run(voice_simulate_stop(runtime_, service_)).value(), true);
  // Stopping an idle simulation is no error; the boolean only tells whether there was one to stop.
  EXPECT_EQ(run(voice_simulate_stop(runtime_, service_)).value(), false);
  EXPECT_EQ(json::to_text(run(voice_simulate_status(runtime_, service_)).value()),
            R"({"running":false,"lang":null,"total":0,"sent":0,"rate":0.0,"reader_enabled":false})");
}

// Values that are too high are lowered to a limit: 5000 messages become 2000 and a rate of 100
// becomes 20. Rates of zero or less have no sensible limit to move to and are refused.
TEST_F(SimulationCommands, TheRateAndCountLimits) {
  start();
  const SimulateArgs fast{voice_core::Lang::En, 5000, 100.0};
  const json::OrderedValue capped = run(voice_simulate_chat(runtime_, service_, fast)).value();
  EXPECT_EQ(capped["total"], 2000);
  EXPECT_EQ(capped["rate"], 20.0);
  for (double rate : {0.0, -1.0}) {
    const SimulateArgs refused{voice_core::Lang::En, std::nullopt, rate};
    EXPECT_EQ(run(voice_simulate_chat(runtime_, service_, refused)).error().code, "VOICE_INVALID_INPUT") << rate;
  }
  // Positive, so it passes the check that refuses 0 and -1, but so small that its reciprocal,
  // about 1e310, exceeds the largest double. The command has to answer with an error instead of
  // going on.
  const SimulateArgs endless{voice_core::Lang::En, 1, 1e-310};
  EXPECT_EQ(run(voice_simulate_chat(runtime_, service_, endless)).error().code, "COMMON_INTERNAL");
}

}  // namespace
}  // namespace simulation_commands_test
}  // namespace qv::app::voice
