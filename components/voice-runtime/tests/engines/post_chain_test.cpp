// tests/engines/post_chain_test.cpp - speed and mastering after the engine, and the capped sink.
#include "qv/voice_runtime/engines/post_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace qv::voice_runtime {
namespace post_chain_test {
namespace {

// Makes a 220 Hz sine with a peak of 0.5. The index becomes a double before it is divided by the
// rate, so the division isn't an integer one. The same arguments give the same samples, which lets
// tests compare whole outputs exactly.
std::vector<float> tone(std::size_t samples, std::uint32_t rate) {
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    out[i] = 0.5F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / rate));
  }
  return out;
}

// Runs one utterance through the chain in engine-sized blocks and returns what reached the sink.
std::vector<float> run(PostChain& chain, const std::vector<float>& input, std::size_t block = 1000) {
  std::vector<float> out;
  const voice_engine::ChunkSink sink = [&out](std::span<const float> b) {
    out.insert(out.end(), b.begin(), b.end());
    return true;
  };
  for (std::size_t at = 0; at < input.size(); at += block) {
    // The last block may be shorter: 2500 samples in blocks of 1000 go in as 1000, 1000 and 500.
    const std::size_t n = std::min(block, input.size() - at);
    EXPECT_TRUE(chain.process(std::span(input).subspan(at, n), sink));
  }
  // Must follow the last block, since stages that hold samples back release them here. Leaving it
  // out would cut the end of the utterance.
  EXPECT_TRUE(chain.finish(sink));
  return out;
}

// One row: the speed asked for, the speed the chain reports, the sample rate and the stretch
// window in samples, which is empty when no stretching takes place.
struct SpeedCase {
  float given;
  float speed;
  std::uint32_t rate;
  std::optional<std::uint64_t> window;
};

class PostChainSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PostChainSpeed, ClampsTheSpeedAndSizesTheWindowForTheRate) {
  const auto& c = GetParam();
  auto chain = PostChain::create(c.given, c.rate, std::nullopt);
  ASSERT_TRUE(chain.has_value()) << chain.error().display();
  EXPECT_FLOAT_EQ(chain->speed(), c.speed);
  EXPECT_EQ(chain->window(), c.window);
}

// The window follows the rate, not the speed. Speeds are held between 0.7 and 1.5, and NaN counts
// as 1.0. At 1.005 the speed is reported as given, but it is too near 1 for a stretch stage.
INSTANTIATE_TEST_SUITE_P(Cases, PostChainSpeed,
                         ::testing::Values(SpeedCase{1.25F, 1.25F, 24000, 624},  // 24000 × 26 ÷ 1000
                                           SpeedCase{1.25F, 1.25F, 22050, 572},  // 573.3 down to a multiple of 4
                                           SpeedCase{1.005F, 1.005F, 24000, std::nullopt},
                                           SpeedCase{3.0F, 1.5F, 24000, 624},
                                           SpeedCase{0.1F, 0.7F, 24000, 624},
                                           SpeedCase{std::numeric_limits<float>::quiet_NaN(), 1.0F, 24000, std::nullopt}));

TEST(PostChain, StretchesOneSecondAtOneAndAQuarterToFourFifthsAndIsReusable) {
  auto chain = PostChain::create(1.25F, 24000, std::nullopt);
  ASSERT_TRUE(chain.has_value());
  const auto input = tone(24000, 24000);
  // 24000 ÷ 1.25 = 19200 samples.
  EXPECT_EQ(run(*chain, input).size(), 19200U);
  // A second utterance through the same chain starts from a clean stage.
  EXPECT_EQ(run(*chain, tone(12000, 24000)).size(), 9600U);
  // An existing chain serves a request only if speed, rate and mastering all match; each line
  // below changes one of them. A default mastering configuration isn't the same as none.
  EXPECT_TRUE(chain->serves(1.25F, 24000, std::nullopt));
  EXPECT_FALSE(chain->serves(9.0F, 24000, std::nullopt));
  EXPECT_FALSE(chain->serves(1.25F, 22050, std::nullopt));
  EXPECT_FALSE(chain->serves(1.25F, 24000, voice_dsp::MasterConfig{}));
}

TEST(PostChain, WithoutStagesPassesBlocksThroughUnchanged) {
  auto chain = PostChain::create(1.0F, 24000, std::nullopt);
  ASSERT_TRUE(chain.has_value());
  const auto input = tone(3000, 24000);
  // Exact float equality, so neither the values nor the number of samples may change.
  EXPECT_EQ(run(*chain, input), input);
}

TEST(PostChain, MasteringDeliversTheLimiterTailAndStartsTheNextUtteranceClean) {
  // A gain of 6 dB roughly doubles the signal, which would bring the tone's 0.5 peak close to 1.0
  // and gives the later stages something to hold down.
  voice_dsp::MasterConfig master{.highpass = true, .deesser = false, .compressor = true, .gain_db = 6.0F, .limiter = true};
  auto chain = PostChain::create(1.0F, 24000, master);
  ASSERT_TRUE(chain.has_value());
  const auto input = tone(24000, 24000);
  const auto first = run(*chain, input);
  // The 5 ms look-ahead delays the signal; its L − 1 samples come out at the end.
  const std::size_t lookahead = 24000 * 5 / 1000;
  // The look-ahead is 120 samples, so 24000 go in and 24119 come out.
  EXPECT_EQ(first.size(), input.size() + lookahead - 1);
  for (float s : first) {
    // The small margin allows for float rounding at the ceiling.
    EXPECT_LE(std::fabs(s), voice_dsp::Limiter::kCeiling + 1e-6F);
  }
  // An exact match shows that finish resets the stages; any filter or gain state left over would
  // change the first samples.
  EXPECT_EQ(run(*chain, input), first);
}

TEST(PostChain, RefusesRatesItCannotStretchAndMasteringItCannotBuild) {
  auto slow = PostChain::create(1.2F, 4000, std::nullopt);
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().code(), voice_core::Code::InvalidInput);
  EXPECT_EQ(slow.error().detail(), "frecuencia de muestreo no soportada: 4000");
  EXPECT_TRUE(PostChain::create(1.0F, 4000, std::nullopt).has_value());  // no stretch: no rate check

  // An infinite gain is refused when the chain is created, before any audio is processed.
  voice_dsp::MasterConfig bad{.gain_db = std::numeric_limits<float>::infinity()};
  auto mastered = PostChain::create(1.0F, 24000, bad);
  ASSERT_FALSE(mastered.has_value());
  EXPECT_EQ(mastered.error().detail(), "mastering: frecuencia o ganancia inválida");
}

TEST(PostChain, AStoppingSinkStopsTheFinishToo) {
  auto chain = PostChain::create(1.0F, 24000, voice_dsp::MasterConfig{.limiter = true});
  ASSERT_TRUE(chain.has_value());
  int calls = 0;
  const voice_engine::ChunkSink refuse = [&calls](std::span<const float>) {
    ++calls;
    return false;
  };
  EXPECT_FALSE(chain->process(tone(1000, 24000), refuse));
  // The earlier refusal isn't remembered: finish offers its output to the sink again and stops at
  // the new refusal.
  EXPECT_FALSE(chain->finish(refuse));
  EXPECT_EQ(calls, 2);  // the finish's output was refused, so the tail was not offered
}

TEST(CappedSink, PassesExactlyItsLimitThenStops) {
  CancelFlag flag;
  std::size_t forwarded = 0;
  CappedSink sink(flag, 48000, [&forwarded](std::span<const float> b) {
    forwarded += b.size();
    return true;
  });
  const std::vector<float> block(10000, 0.25F);
  int accepted = 0;
  while (sink(block)) {
    ++accepted;
  }
  // Four blocks make 40000 samples. The fifth is cut to the 8000 that still fit, is delivered, and
  // returns false, so it isn't counted as accepted.
  EXPECT_EQ(accepted, 4);
  EXPECT_EQ(forwarded, 48000U);
  EXPECT_EQ(sink.collected().size(), 48000U);
  EXPECT_TRUE(sink.limit_reached());
}

TEST(CappedSink, ACancelledFlagStopsBeforeTheBlockIsDeliveredAndDownstreamCanStop) {
  CancelFlag flag;
  std::size_t forwarded = 0;
  CappedSink sink(flag, 48000, [&forwarded](std::span<const float> b) {
    forwarded += b.size();
    // Accepts the first block, at 100 samples, and asks to stop at the second, at 200.
    return forwarded < 150;
  });
  const std::vector<float> block(100, 0.1F);
  EXPECT_TRUE(sink(block));
  EXPECT_FALSE(sink(block));  // downstream said stop
  // A stop asked for downstream isn't reported as reaching the limit.
  EXPECT_FALSE(sink.limit_reached());
  flag.cancel();
  EXPECT_FALSE(sink(block));
  // The refused second block had already been delivered and collected, so it counts. The block
  // after the cancel adds nothing to either total.
  EXPECT_EQ(forwarded, 200U);
  EXPECT_EQ(sink.collected().size(), 200U);
}

}  // namespace
}  // namespace post_chain_test
}  // namespace qv::voice_runtime
