// qv/voice_dsp/master_chain_test.cpp - identity, gain, limiter ceiling and tail, de-esser bands.
#include "qv/voice_dsp/master_chain.hpp"

#include <gtest/gtest.h>

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace qv::voice_dsp {
namespace master_chain_test {
namespace {

// Checks the mastering chain from outside, mostly by running synthetic sines or constant blocks
// through one stage at a time and comparing samples or energy before and after. Sines come from a
// shared generator, and expected levels follow from amplitude: a sine of amplitude a has mean
// power a * a / 2. Where a chain serves two signals, reset separates them so that the first leaves
// no trace in the second. The last test covers the JSON form of the settings.
std::vector<float> sine(std::size_t count, float hz, float rate_hz, float amplitude) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = amplitude * std::sin(2.0F * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate_hz);
  }
  return out;
}

// A plain sum, not a mean, so only blocks of equal length can be compared.
double energy(std::span<const float> samples) {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return sum;
}

TEST(MasterChainTest, AllStagesOffIsIdentity) {
  auto chain = MasterChain::create(24000, MasterConfig{});
  ASSERT_TRUE(chain);
  std::vector<float> block = sine(5000, 440.0F, 24000.0F, 0.9F);
  // A sample far above full scale shows that nothing clips while the limiter is off.
  block[17] = 3.0F;
  const std::vector<float> original = block;
  chain->process(block);
  EXPECT_EQ(block, original);
  bool called = false;
  chain->tail([&](std::span<const float>) { called = true; });
  EXPECT_FALSE(called);
}

TEST(MasterChainTest, GainIsClampedAndErrorsAreRefused) {
  // 30 dB is cut to 20 dB, which is a factor of 10.
  auto loud = MasterChain::create(24000, MasterConfig{.gain_db = 30.0F});
  EXPECT_FLOAT_EQ(loud->gain(), 10.0F);
  std::vector<float> block = {0.01F, -0.02F};
  loud->process(block);
  EXPECT_FLOAT_EQ(block[0], 0.1F);
  EXPECT_FLOAT_EQ(block[1], -0.2F);
  EXPECT_FLOAT_EQ(MasterChain::create(24000, MasterConfig{.gain_db = -6.0F})->gain(), std::pow(10.0F, -0.3F));
  // Each case breaks one rule: a gain that is not finite, or a rate just one outside 8000..192000.
  for (const auto& [rate, gain] : {std::pair{24000U, std::nanf("")}, std::pair{24000U, INFINITY},
                                   std::pair{7999U, 0.0F}, std::pair{192001U, 0.0F}}) {
    const auto failed = MasterChain::create(rate, MasterConfig{.gain_db = gain});
    // Must stop the test here, because error() may only be called when there is no value.
    ASSERT_FALSE(failed) << rate;
    EXPECT_EQ(failed.error().display(), "entrada inválida: mastering: frecuencia o ganancia inválida");
  }
}

TEST(MasterChainTest, LimiterCeilingDelayAndTail) {
  for (const std::uint32_t rate : {24000U, 48000U}) {
    auto chain = MasterChain::create(rate, MasterConfig{.limiter = true});
    const std::uint64_t lookahead = chain->limiter().lookahead();
    // 5 ms of samples: 120 at 24000 Hz and 240 at 48000 Hz.
    EXPECT_EQ(lookahead, rate / 200);
    std::vector<float> block(4000, 1.0F);
    chain->process(block);
    // The first lookahead - 1 outputs come from the still empty delay line; the first input sample
    // appears right after them.
    for (std::uint64_t i = 0; i + 1 < lookahead; ++i) ASSERT_EQ(block[i], 0.0F) << i;
    EXPECT_GT(block[lookahead - 1], 0.0F);
    for (const float s : block) ASSERT_LE(std::fabs(s), Limiter::kCeiling);
    EXPECT_NEAR(block.back(), Limiter::kCeiling, 1e-6);
    std::vector<float> tail;
    chain->tail([&](std::span<const float> b) { tail.insert(tail.end(), b.begin(), b.end()); });
    ASSERT_EQ(tail.size(), lookahead - 1);
    EXPECT_NEAR(tail.front(), Limiter::kCeiling, 1e-6);  // the delayed input, still limited
    EXPECT_LT(chain->limiter().min_gain(), 0.85F);

    chain->reset();
    // The constant input had pulled the minimum gain below 0.85, so 1.0 shows that reset clears
    // this record too.
    EXPECT_EQ(chain->limiter().min_gain(), 1.0F);
    std::vector<float> quiet(lookahead + 10, 0.25F);
    chain->process(quiet);
    EXPECT_EQ(quiet[lookahead - 2], 0.0F);          // the delay line was emptied
    EXPECT_FLOAT_EQ(quiet[lookahead + 5], 0.25F);   // below the ceiling nothing changes
  }
}

TEST(MasterChainTest, LimiterCatchesAPeakBeforeItArrives) {
  auto chain = MasterChain::create(24000, MasterConfig{.limiter = true});
  std::vector<float> block(1000, 0.1F);
  block[500] = 2.0F;
  chain->process(block);
  // With a lookahead of 120 the delay is 119, so the peak written at 500 comes out at 619.
  const std::size_t delay = chain->limiter().lookahead() - 1;
  EXPECT_LE(std::fabs(block[500 + delay]), Limiter::kCeiling);
  EXPECT_LT(block[500 + delay - 1], 0.1F);  // the gain already came down before the peak
}

TEST(MasterChainTest, DeesserTurnsDownOnlyTheHighBand) {
  auto low = MasterChain::create(24000, MasterConfig{.deesser = true});
  std::vector<float> hum = sine(24000, 200.0F, 24000.0F, 0.5F);
  const std::vector<float> original = hum;
  low->process(hum);
  // Exact equality holds because the detector hears too little at 200 Hz to pass the threshold,
  // and samples are then not recombined from bands.
  EXPECT_EQ(hum, original);

  auto high = MasterChain::create(24000, MasterConfig{.deesser = true});
  // 6500 Hz is the detector's centre, where its gain is 1. Amplitude 0.5 is about -9 dB of power,
  // 21 dB over the threshold, so the reduction reaches its 8 dB limit.
  std::vector<float> hiss = sine(24000, 6500.0F, 24000.0F, 0.5F);
  const double before = energy(hiss);
  high->process(hiss);
  EXPECT_LT(energy(hiss), before * 0.75);
}

TEST(MasterChainTest, CompressorAndHighPass) {
  auto compressed = MasterChain::create(24000, MasterConfig{.compressor = true});
  // Amplitude 0.9 is about -4 dB, some 16 dB over the threshold, so the cut settles near 10.7 dB,
  // well beyond the halved energy asked for below.
  std::vector<float> loud = sine(24000, 440.0F, 24000.0F, 0.9F);
  std::vector<float> soft = sine(24000, 440.0F, 24000.0F, 0.01F);
  const double loud_before = energy(loud);
  const double soft_before = energy(soft);
  compressed->process(loud);
  // Without this the envelope left by the loud sine would still turn down the start of the soft
  // one.
  compressed->reset();
  compressed->process(soft);
  EXPECT_LT(energy(loud), loud_before * 0.5);
  EXPECT_NEAR(energy(soft), soft_before, soft_before * 1e-3);  // -43 dB is below the knee

  auto filtered = MasterChain::create(24000, MasterConfig{.highpass = true});
  // 20 Hz lies two octaves below the 80 Hz cutoff, where a second-order filter leaves about 1/16
  // of the amplitude, while 1000 Hz passes almost unchanged.
  std::vector<float> rumble = sine(24000, 20.0F, 24000.0F, 0.5F);
  std::vector<float> voice = sine(24000, 1000.0F, 24000.0F, 0.5F);
  const double rumble_before = energy(rumble);
  const double voice_before = energy(voice);
  filtered->process(rumble);
  filtered->reset();
  filtered->process(voice);
  EXPECT_LT(energy(rumble), rumble_before * 0.1);
  EXPECT_NEAR(energy(voice), voice_before, voice_before * 0.02);
}

TEST(MasterConfigTest, JsonOrder) {
  // Positional values tie the test to the member order. 1.5 is exact in binary, so the text is
  // short and reading it back gives an equal value.
  const MasterConfig config{true, false, true, 1.5F, true};
  EXPECT_EQ(json::to_text(json::write(config)),
            R"({"highpass":true,"deesser":false,"compressor":true,"gain_db":1.5,"limiter":true})");
  EXPECT_EQ(json::read_text<MasterConfig>(json::to_text(json::write(config))), config);
}

}  // namespace
}  // namespace master_chain_test
}  // namespace qv::voice_dsp
