// qv/voice_native_sys/qvtts_frame_step_test.cpp - the frame step against the float64 reference
// (LatentLM step, output norm, end-of-speech head, time embedders, adaLN blocks, Euler steps),
// its attention window, and the noise draw against std::mt19937 and the block Box-Muller.
#include <gtest/gtest.h>

#include <random>

#include "engine_harness.hpp"
#include "runtime_harness.hpp"
#include "qvtts/frame_step_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts/noise_impl.hpp"
#include "qvtts_flow_reference.hpp"

namespace qv::voice_native_sys {
namespace qvtts_frame_step_test {
namespace {

using testing::EngineTest;
using testing::random_values;
namespace t = qv::testing;
namespace ref = reference;

// Owns the results of one engine step, so they remain valid after later steps and can be compared
// between runs.
struct StepRun {
  float eos;
  std::vector<float> latent;
  std::vector<float> hidden;
};

StepRun step(qvt_context& c, const std::vector<float>& latent, const std::vector<float>& noise, std::int32_t k,
             int lsd_steps) {
  StepRun r{0.0f, std::vector<float>(c.hparams.ldim), std::vector<float>(c.hparams.flow_dim)};
  // The output refers to r's vectors, which must therefore have their full size before the call.
  // Only eos is a plain value and has to be copied back.
  qvtts::FrameStepOutput out{0.0f, r.latent, r.hidden};
  EXPECT_TRUE(qvtts::run_frame_step(c, latent, noise, k, lsd_steps, out)) << qvt_last_error();
  r.eos = out.eos;
  return r;
}

// The engine and the reference side by side over one sequence: `rows` prefilled, then steps.
class StepCase {
 public:
  // Keeps a reference to the context, which must outlive this object. Call prefill first, then
  // check with k = rows, rows + 1 and so on, so that both sides hold the same sequence.
  StepCase(const GgufFile& file, qvt_context& c)
      : c_(c),
        lm_(file, c.hparams.flow_n_layers, static_cast<int>(c.hparams.flow_n_heads), c.hparams.flow_max_period),
        flow_(file, static_cast<int>(c.hparams.n_time_conds), static_cast<int>(c.hparams.head_depth)) {}

  void prefill(std::int32_t rows, std::int32_t capacity) {
    // Capacity must be reserved before the prefill and must also cover the steps that follow. A
    // failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(qvtts::ensure_kv_capacity(c_.kv, c_.hparams, *c_.backend, capacity));
    const auto x = random_values(std::size_t(rows) * c_.hparams.flow_dim, 3);
    ASSERT_TRUE(qvtts::prefill(c_, x.data(), nullptr, rows, 0, nullptr)) << qvt_last_error();
    // The result is dropped; the run only gives the reference the same history as the engine's
    // cache.
    lm_.run(x, c_.hparams.flow_dim, 0);
  }

  // One step at k on both sides; returns the engine's latent and checks everything.
  std::vector<float> check(const std::vector<float>& latent, const std::vector<float>& noise, std::int32_t k,
                           int lsd_steps, double tolerance) {
    const StepRun got = step(c_, latent, noise, k, lsd_steps);
    // The engine projects the latent itself, while the reference LatentLM takes projected rows, so
    // the projection is done here first.
    const ref::Vec x = ref::matvec(flow_.input_linear, ref::Vec(latent.begin(), latent.end()));
    const std::vector<float> xf(x.begin(), x.end());
    // A single row at position k, so front() is its only output.
    const ref::Vec h = lm_.run(xf, xf.size(), k).front();
    const auto want = flow_.head(h, ref::Vec(noise.begin(), noise.end()), lsd_steps);
    EXPECT_LT(ref::max_relative_error(got.hidden, want.hidden), tolerance) << "hidden at " << k;
    // Adding 1 to the divisor makes the error absolute near a zero logit and relative for large
    // ones.
    EXPECT_LT(std::abs(got.eos - want.eos) / (1.0 + std::abs(want.eos)), tolerance) << "eos at " << k;
    EXPECT_LT(ref::max_relative_error(got.latent, want.latent), tolerance) << "latent at " << k << ", lsd " << lsd_steps;
    // Feeding the engine's latent into the next step gives both sides the same input, so small
    // differences do not build up through the latent.
    return got.latent;
  }

 private:
  qvt_context& c_;
  ref::LatentReference lm_;
  ref::FlowReference flow_;
};

using FrameStep = EngineTest;

TEST_F(FrameStep, MatchesTheReferenceForEachTimeConditioningAndStepCount) {
  struct Case {
    // Covers each branch of the reference's velocity: two embedders, one and none.
    std::uint32_t time_conds;
    int lsd_steps;
  };
  // lsd_steps 1 is the noise plus the velocity at s = 0, t = 1.
  for (const Case tc : {Case{2, 1}, Case{2, 4}, Case{1, 2}, Case{0, 3}}) {
    t::ModelOptions o = t::micro_model();
    o.n_time_conds = tc.time_conds;
    const std::string path = write(o, "tc" + std::to_string(tc.time_conds) + ".gguf");
    const auto file = GgufFile::open(path);
    auto ctx = open(path);
    ASSERT_TRUE(ctx);
    StepCase s(*file, *ctx);
    // Five rows in a cache of eight leave room for the steps at k = 5 and 6.
    s.prefill(5, 8);
    // The first step of a sequence takes the begin-of-sequence embedding in place of a previous
    // latent.
    std::vector<float> latent = ctx->weights.bos_emb;
    // Two steps in a row: the second reads the cache row the first one wrote.
    for (std::int32_t k = 5; k < 7; ++k) {
      latent = s.check(latent, random_values(ctx->hparams.ldim, 10 + k), k, tc.lsd_steps, 5e-5);
    }
  }
}

TEST_F(FrameStep, TheWindowGrowsInStepsOf256AndHidesRowsPastTheFrame) {
  struct Window {
    std::int32_t k, capacity;
    std::int64_t rows;
  };
  // The expected window is k + 1 rounded up to a multiple of 256 and capped at the capacity. k =
  // 255 needs 256 rows and stays at 256; k = 256 needs 257 and gets 512, or 256 when the cache
  // holds no more.
  for (const Window w : {Window{0, 256, 256}, Window{255, 512, 256}, Window{256, 512, 512}, Window{256, 256, 256},
                         Window{700, 768, 768}}) {
    EXPECT_EQ(qvtts::step_window(w.k, w.capacity), w.rows) << w.k;
  }
  const std::string path = write(t::micro_model());
  const auto file = GgufFile::open(path);
  // The last step of the 256-row window and the first that needs 512. At 256 most of the window
  // lies past the frame, so a visible unused row would show as a mismatch with the reference.
  for (const std::int32_t k : {255, 256}) {
    auto ctx = open(path);
    ASSERT_TRUE(ctx);
    StepCase s(*file, *ctx);
    s.prefill(k, 512);
    s.check(ctx->weights.bos_emb, random_values(ctx->hparams.ldim, 5), k, 2, 5e-5);
  }
}

TEST_F(FrameStep, IsTheSameForOneAndFourThreadsAndAllocatesNothingAfterTheFirst) {
  const std::string path = write(t::micro_model());
  std::vector<StepRun> runs;
  for (const int threads : {1, 4}) {
    auto ctx = open(path, threads);
    ASSERT_TRUE(ctx);
    // Sixteen rows hold the four prefilled ones and the steps at 4, 5 and 6, so the cache need not
    // grow while allocations are counted.
    ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 16));
    const auto x = random_values(4 * ctx->hparams.flow_dim, 8);
    ASSERT_TRUE(qvtts::prefill(*ctx, x.data(), nullptr, 4, 0, nullptr));
    const auto noise = random_values(ctx->hparams.ldim, 9);
    runs.push_back(step(*ctx, ctx->weights.bos_emb, noise, 4, 2));
    // Read after the first step, which may still allocate; the two later steps must leave the
    // counter where it is.
    const auto allocations = ctx->backend->stats().os_allocations;
    step(*ctx, runs.back().latent, noise, 5, 2);
    step(*ctx, runs.back().latent, noise, 6, 2);
    EXPECT_EQ(ctx->backend->stats().os_allocations, allocations);
  }
  // Compared exactly, since splitting the work over threads must not alter the rounding.
  EXPECT_EQ(runs[0].latent, runs[1].latent);
  EXPECT_EQ(runs[0].hidden, runs[1].hidden);
  EXPECT_EQ(runs[0].eos, runs[1].eos);
}

TEST(Noise, MatchesTheBlockBoxMullerAndUsesTheRightNumberOfDraws) {
  struct Case {
    std::size_t n;
    float sigma;
    // Draws are n, plus 16 more when n is not a multiple of 16: 40 takes 40 + 16 = 56 and 17 takes
    // 17 + 16 = 33.
    int draws;
  };
  for (const Case c : {Case{16, 1.0f, 16}, Case{32, 0.7f, 32}, Case{40, 1.0f, 56}, Case{17, 2.0f, 33}}) {
    qvtts::NoiseGenerator engine(1234);
    // The same seed on both sides, so the values can be compared one by one and not just by their
    // distribution.
    std::mt19937 mirror(1234);
    std::vector<float> got(c.n);
    qvtts::draw_noise(engine, got, c.sigma);
    EXPECT_LT(ref::max_relative_error(got, ref::noise(mirror, c.n, c.sigma)), 1e-5) << c.n;
    std::mt19937 counted(1234);
    // Skips the expected number of draws, so the next output of both generators agrees only if the
    // engine took exactly that many.
    counted.discard(static_cast<unsigned long long>(c.draws));
    EXPECT_EQ(engine(), counted()) << c.n;
  }
}

TEST(Noise, TemperatureZeroIsSilentAndTheStreamRunsOnAcrossDraws) {
  qvtts::NoiseGenerator zero(7);
  std::vector<float> v(40);
  qvtts::draw_noise(zero, v, 0.0f);
  for (const float x : v) EXPECT_EQ(x, 0.0f);

  // Three draws continue one stream, as the frames of every chunk do.
  qvtts::NoiseGenerator engine(99);
  // Both generators stay outside the loop. Each draw of 40 uses 56 outputs, so the third begins
  // after 112; a generator that started over or dropped values between draws would fail from the
  // second round on.
  std::mt19937 mirror(99);
  for (int i = 0; i < 3; ++i) {
    std::vector<float> got(40);
    qvtts::draw_noise(engine, got, 1.0f);
    EXPECT_LT(ref::max_relative_error(got, ref::noise(mirror, 40, 1.0)), 1e-5) << i;
  }
}

}  // namespace
}  // namespace qvtts_frame_step_test
}  // namespace qv::voice_native_sys
