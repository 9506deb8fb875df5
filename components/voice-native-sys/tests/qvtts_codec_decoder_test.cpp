// qv/voice_native_sys/qvtts_codec_decoder_test.cpp - the streaming Codec decoder against the
// float64 reference on "micro" and "geometry": batch sizes invisible in the output, resets that
// forget everything, the transformer's window mask and the samples per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine_harness.hpp"
#include "qvtts/codec_decoder_impl.hpp"
#include "qvtts_codec_reference.hpp"

namespace qv::voice_native_sys {
namespace qvtts_codec_decoder_test {
namespace {

using testing::EngineTest;
namespace t = qv::testing;
namespace ref = reference;

// Returns the latents as frames * ldim floats, one frame after another. The fixed seed makes
// repeated calls within a test run return the same input, so several contexts can be fed alike.
std::vector<float> random_latents(std::size_t frames, std::size_t ldim, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> v(frames * ldim);
  for (float& x : v) x = dist(rng);
  return v;
}

// Fills CodecShape by position, so the order here must follow its fields: outer_dim becomes
// channels and downsample_stride becomes upsample_stride. Swapping two of the integer sizes would
// still compile and only show up as a mismatch.
ref::CodecShape shape_of(const qvtts::Hparams& hp) {
  return {hp.ldim,
          hp.outer_dim,
          static_cast<std::size_t>(hp.downsample_stride),
          hp.tfm_context,
          hp.tfm_n_heads,
          hp.tfm_n_layers,
          hp.n_residual_layers,
          hp.dilation_base,
          hp.tfm_max_period,
          {hp.ratios.begin(), hp.ratios.end()}};
}

// Continues from whatever state the context holds, because it does not reset. Callers that compare
// with the reference must call codec_reset first. The frame count comes from the length, so
// latents must hold whole frames of ldim values.
std::vector<float> decode(qvt_context& c, const std::vector<float>& latents) {
  std::vector<float> out;
  const auto n = static_cast<std::int32_t>(latents.size() / c.hparams.ldim);
  EXPECT_TRUE(qvtts::codec_decode(c, latents, n, out)) << qvt_last_error();
  return out;
}

// Copies frames first .. first + count - 1; first = 1, count = 2 and ldim = 16 give elements 16 ..
// 47. Nothing checks the range, so it must lie inside latents.
std::vector<float> frames(const std::vector<float>& latents, std::size_t ldim, std::size_t first, std::size_t count) {
  return {latents.begin() + static_cast<std::ptrdiff_t>(first * ldim),
          latents.begin() + static_cast<std::ptrdiff_t>((first + count) * ldim)};
}

using CodecDecoder = EngineTest;

TEST_F(CodecDecoder, MatchesTheReferenceWhetherDecodedAtOnceOrInPieces) {
  struct Model {
    const char* name;
    t::ModelOptions options;
    std::size_t samples_per_frame;
  };
  for (const Model& m : {Model{"micro", t::micro_model(), 64}, Model{"geometry", t::geometry_model(), 1920}}) {
    const std::string path = write(m.options, std::string(m.name) + ".gguf");
    const auto file = GgufFile::open(path);
    // Keeps the one-call output of each thread count for the exact comparison after the loop.
    std::vector<std::vector<float>> by_threads;
    for (const int threads : {1, 4}) {
      auto ctx = open(path, threads);
      ASSERT_TRUE(ctx);
      const std::size_t ldim = ctx->hparams.ldim;
      // Enough frames that the transformer's window slides past its first keys.
      const std::size_t n = 5;
      const auto latents = random_latents(n, ldim, 21);
      // The reference starts from silence, so the engine is reset before each of the two passes
      // compared with it.
      const ref::Vec want = ref::codec_decode(*file, shape_of(ctx->hparams), latents);
      qvtts::codec_reset(*ctx);
      const auto whole = decode(*ctx, latents);
      ASSERT_EQ(whole.size(), n * m.samples_per_frame) << m.name;
      EXPECT_LT(ref::max_relative_error(whole, want), 1e-4) << m.name;

      // Without this second reset the pieces would continue after the five frames just decoded and
      // could not match a signal that starts from silence.
      qvtts::codec_reset(*ctx);
      std::vector<float> pieces;
      // The pairs are first frame and count: frame 0, frames 1 and 2, then frames 3 and 4. They
      // must be contiguous and in order, since each call carries on from the last.
      for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 2}, {3, 2}}) {
        const auto part = decode(*ctx, frames(latents, ldim, first, count));
        // Each call must return all samples of its own frames, with none held back for a later
        // call.
        EXPECT_EQ(part.size(), count * m.samples_per_frame);
        pieces.insert(pieces.end(), part.begin(), part.end());
      }
      EXPECT_LT(ref::max_relative_error(pieces, want), 1e-4) << m.name;
      by_threads.push_back(whole);
    }
    // Exact equality, not a tolerance: the thread count must not change even the rounding.
    EXPECT_EQ(by_threads[0], by_threads[1]) << m.name;
  }
}

TEST_F(CodecDecoder, OutputAfterAResetDoesNotDependOnWhatCameBefore) {
  const std::string path = write(t::micro_model());
  // The literal 16 has to equal the model's ldim, because decode divides by it to count the 3
  // frames.
  const auto latents = random_latents(3, 16, 5);
  auto fresh = open(path);
  ASSERT_TRUE(fresh);
  qvtts::codec_reset(*fresh);
  const auto clean = decode(*fresh, latents);

  auto used = open(path);
  ASSERT_TRUE(used);
  // Two calls with other seeds and batch sizes leave history in the context that the reset has to
  // erase.
  decode(*used, random_latents(4, 16, 6));
  decode(*used, random_latents(2, 16, 7));
  qvtts::codec_reset(*used);
  EXPECT_EQ(used->codec.decoded_frames, 0);
  // Compared bit for bit, so even a tiny remainder of the six earlier frames would fail.
  EXPECT_EQ(decode(*used, latents), clean);
}

TEST(CodecDecoderMask, EveryQuerySeesItselfAndTheWindowBeforeItOnly) {
  // W = 250: the query at position 300 sees key positions 51 .. 300.
  const std::int64_t window = 250;
  // The queries are 296 .. 303, so position 300 sits in row 4.
  const std::int64_t start = 296;
  const std::int64_t rows = 8;
  const auto mask = qvtts::decoder_mask(start, window, rows);
  // The columns are the window slots kept from before the batch, then the batch's own rows: 258
  // keys, from position 46 to 303.
  const std::int64_t keys = window + rows;
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(keys * rows));
  for (std::int64_t i = 0; i < rows; ++i) {
    for (std::int64_t col = 0; col < keys; ++col) {
      const std::int64_t key = start - window + col;
      const std::int64_t query = start + i;
      const bool seen = key >= query - window + 1 && key <= query;
      EXPECT_EQ(mask[static_cast<std::size_t>(i * keys + col)] == 0.0f, seen) << query << " " << key;
    }
  }
  const std::int64_t q300 = 300 - start;
  int visible = 0;
  for (std::int64_t col = 0; col < keys; ++col) visible += mask[static_cast<std::size_t>(q300 * keys + col)] == 0.0f;
  EXPECT_EQ(visible, 250);
  // Column 0 is key 46, so key 51 is column 5, the oldest one visible, and key 50 in column 4 is
  // the first one hidden.
  EXPECT_EQ(mask[static_cast<std::size_t>(q300 * keys + (51 - (start - window)))], 0.0f);
  EXPECT_TRUE(std::isinf(mask[static_cast<std::size_t>(q300 * keys + (50 - (start - window)))]));

  // Right after a reset the state's slots lie before the signal's start and stay hidden.
  const auto first = qvtts::decoder_mask(0, 4, 2);
  // These columns are keys -4 .. -1. The window rule alone would let query 0 see -3 .. -1, so this
  // checks that negative positions are hidden as well.
  for (std::int64_t col = 0; col < 4; ++col) EXPECT_TRUE(std::isinf(first[static_cast<std::size_t>(col)]));
  // Column 4 is key 0, the query itself; column 5 is key 1, which lies in its future.
  EXPECT_EQ(first[4], 0.0f);
  EXPECT_TRUE(std::isinf(first[5]));
}

}  // namespace
}  // namespace qvtts_codec_decoder_test
}  // namespace qv::voice_native_sys
