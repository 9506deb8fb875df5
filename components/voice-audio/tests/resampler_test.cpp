// resampler_test.cpp - chunking, exact lengths, alignment and resets of the resampler.
#include "qv/voice_audio/resampler.hpp"

#include "qv/testing/temp_folder.hpp"
#include "tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace qv::voice_audio {
namespace resampler_test {
namespace {

// Collects what a state hands on.
struct Collected {
  std::vector<float> samples;
  // One entry for each piece handed on, so the size also tells how often the sink was called.
  std::vector<std::uint64_t> generations;
  ResampleSink sink() {
    // The lambda keeps a pointer to this object, so a Collected must stay in place for as long as
    // its sink is used.
    return [this](std::span<const float> piece, std::uint64_t g) {
      samples.insert(samples.end(), piece.begin(), piece.end());
      generations.push_back(g);
    };
  }
};

ResamplerState build(std::uint32_t in, std::uint32_t out) {
  auto state = build_resampler(in, out);
  EXPECT_TRUE(state.has_value());
  return std::move(*state);
}

TEST(Resampler, EqualRatesPassThrough) {
  ResamplerState state = build(24000, 24000);
  EXPECT_TRUE(state.pass_through());
  Collected got;
  const auto input = test::sine(440, 24000, 1000, 0.5F);
  // The 7 is the generation, a tag that comes back with the piece.
  state.feed(input, 7, got.sink());
  EXPECT_EQ(got.samples, input);
  state.flush(7, got.sink());
  state.reset();
  EXPECT_EQ(got.samples.size(), 1000U);
  // One entry means that the flush and the reset handed on nothing: with equal rates there is
  // nothing held back.
  EXPECT_EQ(got.generations, std::vector<std::uint64_t>{7});
}

TEST(Resampler, WholeChunksOnlyThenTheExactLengthAtFlush) {
  ResamplerState state = build(24000, 48000);
  Collected got;
  const auto input = test::sine(440, 24000, 480, 0.5F);
  // One frame short of a chunk of 480, so nothing may come out yet.
  state.feed(std::span(input).first(479), 1, got.sink());
  EXPECT_TRUE(got.samples.empty());
  state.feed(std::span(input).subspan(479), 1, got.sink());
  // The last frame completes the chunk. The filter may still hold some of its output back, so only
  // the upper limit is checked.
  EXPECT_LE(got.samples.size(), 960U);
  state.flush(1, got.sink());
  // The flush brings the total to exactly 480 * 48000 / 24000 = 960.
  EXPECT_EQ(got.samples.size(), 960U);
}

TEST(Resampler, FlushRoundsTheLengthHalfAwayFromZero) {
  struct Case {
    std::uint32_t out;
    std::size_t frames;
    std::size_t expected;
  };
  // 1000 * 44100 / 24000 = 1837.5 goes up to 1838, 1001 * 16000 / 24000 = 667.33 down to 667, and
  // 5 * 44100 / 24000 = 9.19 down to 9. Without input a flush gives nothing.
  for (const Case c : {Case{44100, 1000, 1838}, Case{48000, 1000, 2000}, Case{16000, 1001, 667},
                       Case{44100, 5, 9}, Case{8000, 0, 0}}) {
    ResamplerState state = build(24000, c.out);
    Collected got;
    state.feed(test::sine(300, 24000, c.frames, 0.3F), 2, got.sink());
    state.flush(2, got.sink());
    EXPECT_EQ(got.samples.size(), c.expected) << c.out << " " << c.frames;
  }
}

TEST(Resampler, AnImpulseKeepsItsPosition) {
  ResamplerState state = build(24000, 48000);
  Collected got;
  std::vector<float> input(2000, 0.0F);
  input[100] = 1.0F;
  state.feed(input, 0, got.sink());
  state.flush(0, got.sink());
  ASSERT_EQ(got.samples.size(), 4000U);
  // Compared by magnitude, because the filter's ripples around the impulse can be negative.
  const auto peak = std::max_element(got.samples.begin(), got.samples.end(),
                                     [](float a, float b) { return std::abs(a) < std::abs(b); });
  // Frame 100 at 24000 Hz is frame 200 at 48000 Hz. A filter delay left in the output would move
  // the peak later.
  EXPECT_EQ(peak - got.samples.begin(), 200);
}

TEST(Resampler, EveryUtteranceIsCutAlikeAfterAFlushOrAReset) {
  const auto input = test::sine(1000, 24000, 1500, 0.4F);
  ResamplerState fresh = build(24000, 44100);
  Collected first;
  fresh.feed(input, 0, first.sink());
  fresh.flush(0, first.sink());

  Collected again;
  // The same state is used again without a reset: the flush alone must have put it back to its
  // start.
  fresh.feed(input, 0, again.sink());
  fresh.flush(0, again.sink());
  EXPECT_EQ(again.samples, first.samples);

  Collected after_reset;
  // 300 frames are less than a chunk, so they are still inside when the reset drops them. If they
  // survived, they would come out ahead of the next sound and shift it.
  fresh.feed(std::span(input).first(300), 0, after_reset.sink());
  fresh.reset();
  EXPECT_TRUE(after_reset.samples.empty());
  fresh.feed(input, 0, after_reset.sink());
  fresh.flush(0, after_reset.sink());
  EXPECT_EQ(after_reset.samples, first.samples);
}

TEST(Resampler, RefusesRateZero) {
  // A zero is refused on either side, with the same detail.
  for (auto [in, out] : {std::pair{0U, 48000U}, std::pair{24000U, 0U}}) {
    auto state = build_resampler(in, out);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().code(), voice_core::Code::InvalidInput);
    EXPECT_EQ(state.error().detail(), "sample_rate = 0");
  }
}

TEST(Resampler, ToneLevelAgreesWithSox) {
  if (!test::have_program("sox")) GTEST_SKIP() << "sox is not installed";
  const qv::testing::TempFolder folder("qv-voice-audio-");
  const auto input = test::sine(1000, 24000, 24000, 0.5F);
  {
    // The block closes the stream, so the whole file is written before sox reads it.
    std::ofstream raw(folder / "in.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 4));
  }
  ASSERT_EQ(test::run({"sox", "-t", "f32", "-r", "24000", "-c", "1", (folder / "in.raw").string(), "-t", "f32",
                       "-r", "48000", (folder / "out.raw").string()}),
            0);
  const auto theirs = test::read_f32(folder / "out.raw");
  ResamplerState state = build(24000, 48000);
  Collected ours;
  state.feed(input, 0, ours.sink());
  state.flush(0, ours.sink());
  ASSERT_EQ(ours.samples.size(), 48000U);
  // The length of sox's output may differ a little; it only has to cover the part compared below.
  ASSERT_GT(theirs.size(), 40000U);
  // The first 4000 samples and those from 40000 on are left out, as the two filters treat the
  // edges differently.
  const std::vector<float> ours_middle(ours.samples.begin() + 4000, ours.samples.begin() + 40000);
  const std::vector<float> theirs_middle(theirs.begin() + 4000, theirs.begin() + 40000);
  EXPECT_NEAR(test::rms_db(ours_middle), test::rms_db(theirs_middle), 0.1);
  EXPECT_NEAR(test::zero_crossing_hz(ours.samples, 48000), 1000.0, 1.0);
}

}  // namespace
}  // namespace resampler_test
}  // namespace qv::voice_audio
