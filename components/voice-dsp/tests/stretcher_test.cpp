// qv/voice_dsp/stretcher_test.cpp - output lengths, frame sizes, window shape, pitch and errors.
#include "qv/voice_dsp/stretcher.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qv::voice_dsp {
namespace stretcher_test {
namespace {

// Checks the stretcher by feeding it sines or a constant and looking at the length, level, pitch
// and opening shape of what reaches the sink. Most tests use one helper that pushes the input in
// uneven blocks, finishes and returns all the output, so buffering across calls is exercised along
// the way. Expected lengths are the input length divided by the speed, rounded.
std::vector<float> sine(std::size_t count, float hz, float rate_hz, float amplitude = 0.5F) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = amplitude * std::sin(2.0F * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate_hz);
  }
  return out;
}

// Pushes the input in uneven blocks, then finishes.
std::vector<float> stretch(Stretcher& stretcher, const std::vector<float>& input) {
  std::vector<float> out;
  const SampleSink sink = [&](std::span<const float> block) { out.insert(out.end(), block.begin(), block.end()); };
  // The first two blocks total 701 samples, short of the 780 that the first frame needs at 24000
  // Hz, so pushes that emit nothing are covered too.
  const std::size_t blocks[] = {1, 700, 3000, 77, 5000};
  std::size_t at = 0;
  for (std::size_t k = 0; at < input.size(); ++k) {
    const std::size_t n = std::min(blocks[k % 5], input.size() - at);
    stretcher.push(std::span<const float>(input).subspan(at, n), sink);
    at += n;
  }
  stretcher.finish(sink);
  return out;
}

// A clean sine gives one count per cycle. Zero counts as not negative, so a sample exactly on the
// axis is not counted twice.
std::size_t rising_crossings(std::span<const float> samples) {
  std::size_t count = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) count += samples[i - 1] < 0.0F && samples[i] >= 0.0F ? 1 : 0;
  return count;
}

TEST(StretcherTest, OneSecondAt24kHz) {
  struct Case {
    float speed;
    std::size_t want;
  };
  // 24000 / 0.7 is 34285.7, which rounds to 34286; the other lengths divide evenly.
  for (const Case c : {Case{1.5F, 16000}, Case{0.7F, 34286}, Case{1.0F, 24000}, Case{1.2F, 20000}}) {
    auto stretcher = Stretcher::create(24000, c.speed);
    ASSERT_TRUE(stretcher);
    const std::vector<float> input = sine(24000, 220.0F, 24000.0F);
    EXPECT_EQ(stretch(*stretcher, input).size(), c.want) << c.speed;
    // finish reset the stretcher: a second utterance gives the same length.
    EXPECT_EQ(stretch(*stretcher, input).size(), c.want) << c.speed;
  }
}

TEST(StretcherTest, FrameLengths) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t frame;
  };
  // 26 ms rounded down to a multiple of 4: only 44100 Hz loses samples, from 1146 to 1144.
  for (const Case c : {Case{24000, 624}, Case{44100, 1144}, Case{48000, 1248}, Case{8000, 208}}) {
    EXPECT_EQ(Stretcher::create(c.rate, 1.1F)->frame(), c.frame) << c.rate;
  }
}

TEST(StretcherTest, FirstSamplesRiseWithTheWindow) {
  auto stretcher = Stretcher::create(24000, 1.5F);
  std::vector<float> out;
  stretcher->push(std::vector<float>(4000, 1.0F), [&](std::span<const float> b) { out.insert(out.end(), b.begin(), b.end()); });
  // One hop at 24000 Hz is 312 samples. Only the first frame reaches that far back, so a constant
  // input of 1 shows the bare rising half of the window.
  ASSERT_GE(out.size(), 312U);
  EXPECT_EQ(out[0], 0.0F);
  for (std::size_t i = 1; i < 312; ++i) {
    const float hann = 0.5F - 0.5F * std::cos(static_cast<float>(i) * 6.2831855F / 624.0F);
    EXPECT_FLOAT_EQ(out[i], hann) << i;
  }
}

TEST(StretcherTest, KeepsThePitch) {
  for (const float speed : {0.7F, 1.5F}) {
    auto stretcher = Stretcher::create(24000, speed);
    // Two seconds of input leave at least 32000 output samples, so the slice taken from a quarter
    // of the way in avoids both the fade-in and the padded end.
    const std::vector<float> out = stretch(*stretcher, sine(48000, 300.0F, 24000.0F));
    // The middle of the output holds about 300 cycles per second, whatever the speed.
    const std::span<const float> middle = std::span<const float>(out).subspan(out.size() / 4, 12000);
    // 12000 samples are half a second, hence the factor 2. Plain resampling at speed 1.5 would
    // give about 450 instead of 300.
    const double cycles_per_second = static_cast<double>(rising_crossings(middle)) * 2.0;
    EXPECT_NEAR(cycles_per_second, 300.0, 9.0) << speed;
    // Overlap-add of a matched sine keeps its level.
    float peak = 0.0F;
    for (const float s : middle) peak = std::max(peak, std::fabs(s));
    // Frames joined out of phase would partly cancel and lower the peak.
    EXPECT_NEAR(peak, 0.5F, 0.05F) << speed;
  }
}

TEST(StretcherTest, Errors) {
  EXPECT_EQ(Stretcher::create(7999, 1.0F).error().display(), "entrada inválida: frecuencia de muestreo no soportada: 7999");
  EXPECT_EQ(Stretcher::create(192001, 1.0F).error().code(), voice_core::Code::InvalidInput);
  // Both arguments are wrong here, and the speed is the one reported because it is checked first.
  EXPECT_EQ(Stretcher::create(7999, 1.6F).error().display(), "entrada inválida: velocidad 1.6 fuera de 0.7..1.5");
  EXPECT_EQ(Stretcher::create(24000, 0.69F).error().display(), "entrada inválida: velocidad 0.69 fuera de 0.7..1.5");
  EXPECT_FALSE(Stretcher::create(24000, std::nanf("")));
  // Both ends of each range are accepted.
  EXPECT_TRUE(Stretcher::create(8000, 0.7F));
  EXPECT_TRUE(Stretcher::create(192000, 1.5F));
}

}  // namespace
}  // namespace stretcher_test
}  // namespace qv::voice_dsp
