// qv/voice_native_sys/qvtts_blocks_test.cpp - the graph building blocks against the float64
// reference: one LatentLM layer (block against single rows, absent optional tensors, the FP16
// clamp), one Codec layer with its sliding state, and the causal, streaming and streaming
// transposed convolutions, each the same for 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine_graph.hpp"
#include "engine_harness.hpp"
#include "runtime_harness.hpp"
#include "qv/voice_native_sys/ops.hpp"
#include "qvtts_reference.hpp"

namespace qv::voice_native_sys {
namespace qvtts_blocks_test {
namespace {

using qvtts::ConvRecord;
using testing::EngineGraph;
using testing::EngineTest;
using testing::random_values;
namespace t = qv::testing;
namespace ref = reference;

// Added to an attention score, it makes that entry's softmax weight exactly zero.
constexpr float kHidden = -std::numeric_limits<float>::infinity();

// Cuts a flat [dim, T] array into one vector per time step, the form the reference takes. The size
// should be a multiple of dim, as a partial last column is dropped.
std::vector<ref::Vec> columns(const std::vector<float>& rows, std::size_t dim) {
  std::vector<ref::Vec> out;
  for (std::size_t j = 0; j < rows.size() / dim; ++j) {
    out.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(j * dim),
                     rows.begin() + static_cast<std::ptrdiff_t>((j + 1) * dim));
  }
  return out;
}

// Absolute positions, so a later chunk passes the number of columns already seen as start.
std::vector<std::int64_t> positions(std::int64_t start, std::size_t n) {
  std::vector<std::int64_t> p(n);
  for (std::size_t j = 0; j < n; ++j) p[j] = start + static_cast<std::int64_t>(j);
  return p;
}

// Largest |engine - reference| / (1 + |reference|) over columns laid out [dim, T].
double column_error(const std::vector<float>& got, const std::vector<ref::Vec>& want) {
  double worst = 0.0;
  // The width comes from the first reference column, so want must not be empty, and got must hold
  // at least as many values as want.
  const std::size_t dim = want.front().size();
  for (std::size_t j = 0; j < want.size(); ++j) {
    for (std::size_t i = 0; i < dim; ++i) {
      // The 1 in the divisor makes this an absolute error for small values and a relative one for
      // large values: a difference of 5 at a reference of 1e6 counts as about 5e-6.
      worst = std::max(worst, std::abs(got[j * dim + i] - want[j][i]) / (1.0 + std::abs(want[j][i])));
    }
  }
  return worst;
}

// LatentLM layer 0 over rows at positions start.. with the cache of the context, attending over
// n_kv cache rows (start + the row count when 0).
std::vector<float> run_latent_layer(qvt_context& c, const std::vector<float>& rows, std::int64_t start,
                                    std::int64_t n_kv = 0) {
  const std::int64_t dim = c.hparams.flow_dim;
  const std::int64_t n = static_cast<std::int64_t>(rows.size()) / dim;
  // 0 stands for the smallest range that still includes the new rows. A larger n_kv also brings in
  // cache rows past them, which the mask then has to hide.
  if (n_kv == 0) n_kv = start + n;
  EngineGraph g(c);
  Tensor* x = g.input(DType::F32, dim, n);
  Tensor* pos = g.input(kDTypeI32, n);
  Tensor* idx = g.input(kDTypeI64, n);
  // One mask row per new row, with one entry per cache row it might attend to.
  Tensor* mask = g.input(DType::F16, n_kv, n);
  const qvtts::AttentionInputs in{static_cast<int>(c.hparams.flow_n_heads), c.hparams.flow_max_period, pos, mask};
  // idx says which cache rows receive the new keys and values. It is filled with the positions
  // themselves, so cache row k holds position k, and the mask below relies on that.
  const qvtts::LatentCacheInputs cache{c.kv.keys[0], c.kv.values[0], idx, n_kv};
  Tensor* out = g.output(qvtts::transformer_layer(g.ctx, g.graph, c.weights.lm_layers[0], x, in, cache, c.options));
  // A function that returns a value can't use the ASSERT macros, so the failure is recorded and
  // the function returns early by hand.
  EXPECT_NE(out, nullptr) << g.ctx.error();
  if (out == nullptr) return {};
  g.set(x, rows);
  // The same numbers are needed in two widths: 32 bits for the rotary positions and 64 bits for
  // the cache rows.
  std::vector<std::int32_t> p32;
  std::vector<std::int64_t> p64;
  std::vector<float> m(static_cast<std::size_t>(n * n_kv), 0.0f);
  for (std::int64_t j = 0; j < n; ++j) {
    p32.push_back(static_cast<std::int32_t>(start + j));
    p64.push_back(start + j);
    // Row j sits at position start + j and may see itself and what came before. With start 2, 3
    // rows and n_kv 5, row 0 has cache rows 3 and 4 hidden, and the last row has none hidden.
    for (std::int64_t k = start + j + 1; k < n_kv; ++k) m[static_cast<std::size_t>(j * n_kv + k)] = kHidden;
  }
  g.set(pos, p32);
  g.set(idx, p64);
  g.set_mask(mask, m);
  // Running also stores the new keys and values in the context's cache, which is how a later call
  // with a higher start sees these rows.
  EXPECT_TRUE(g.run());
  return g.read(*out);
}

// The rule k <= q is the reference's form of the mask run_latent_layer builds. The two have to be
// changed together.
ref::LayerSetup latent_setup(const qvtts::Hparams& hp, bool clamp) {
  return {static_cast<int>(hp.flow_n_heads), hp.flow_max_period, clamp,
          [](std::int64_t q, std::int64_t k) { return k <= q; }};
}

using Blocks = EngineTest;

TEST_F(Blocks, LatentLayerMatchesTheReferenceOnBothModels) {
  const std::pair<const char*, t::ModelOptions> models[] = {{"micro", t::micro_model()}, {"quant", t::quant_model()}};
  // Indexed in step with models: the quant entry has 3000 times the room of the micro one.
  const double tolerance[] = {2e-5, 6e-2};
  for (std::size_t m = 0; m < 2; ++m) {
    const std::string path = write(models[m].second, std::string(models[m].first) + ".gguf");
    const auto file = GgufFile::open(path);
    std::vector<std::vector<float>> by_threads;
    for (const int threads : {1, 4}) {
      auto ctx = open(path, threads);
      ASSERT_TRUE(ctx);
      // The cache must exist before the layer is built, since the graph takes its key and value
      // tensors. 8 rows are enough for the 6 used here.
      ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 8));
      const std::size_t dim = ctx->hparams.flow_dim;
      const auto rows = random_values(6 * dim, 4);
      // The history is the reference's cache. It is new for each thread count, just as the context
      // is, so both sides start with no past.
      ref::History history;
      const auto want = ref::run_layer(ref::layer(*file, "latent_lm.transformer.layers.0"), columns(rows, dim),
                                       positions(0, 6), history, latent_setup(ctx->hparams, false));
      const auto got = run_latent_layer(*ctx, rows, 0);
      EXPECT_LT(column_error(got, want), tolerance[m]) << models[m].first;
      by_threads.push_back(got);
    }
    // Exact equality, although the comparison with the reference allows a tolerance: the number of
    // threads must not change a single value.
    EXPECT_EQ(by_threads[0], by_threads[1]) << models[m].first;
  }
}

// Feeding five rows at once or one by one must give the same output, which holds only if the cache
// carries everything a later row needs.
TEST_F(Blocks, SingleColumnsEqualOneBlock) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 8));
  const std::size_t dim = ctx->hparams.flow_dim;
  const auto rows = random_values(5 * dim, 9);
  const auto block = run_latent_layer(*ctx, rows, 0);
  std::vector<float> single;
  for (std::size_t j = 0; j < 5; ++j) {
    const std::vector<float> row(rows.begin() + static_cast<std::ptrdiff_t>(j * dim),
                                 rows.begin() + static_cast<std::ptrdiff_t>((j + 1) * dim));
    // The block run has already filled rows 0 to 4. Step j overwrites row j and attends to rows 0
    // to j only, so what the block left in later rows can't reach it.
    const auto out = run_latent_layer(*ctx, row, static_cast<std::int64_t>(j));
    single.insert(single.end(), out.begin(), out.end());
  }
  ASSERT_EQ(block.size(), single.size());
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], single[i], 1e-5) << i;
}

TEST_F(Blocks, RowsBeyondAQueryAreHiddenWhateverTheyHold) {
  const std::string path = write(t::micro_model());
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const auto file = GgufFile::open(path);
  ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 20));
  // Fills all 20 cache rows with unrelated keys and values. The second run rewrites rows 0 to 5,
  // so rows 6 to 19 still hold this data when it attends over all 20.
  run_latent_layer(*ctx, random_values(20 * 32, 40), 0);
  const auto rows = random_values(6 * 32, 41);
  ref::History history;
  const auto want = ref::run_layer(ref::layer(*file, "latent_lm.transformer.layers.0"), columns(rows, 32),
                                   positions(0, 6), history, latent_setup(ctx->hparams, false));
  // The reference knows of six rows only, so any weight given to one of the 14 old rows shows up
  // as an error.
  EXPECT_LT(column_error(run_latent_layer(*ctx, rows, 0, 20), want), 2e-5);
}

TEST_F(Blocks, AbsentOptionalTensorsAreLeftOut) {
  t::ModelOptions o = t::micro_model();
  // The first norm loses both its scale and its bias, the second only its scale, so the two
  // tensors have to be optional independently. The reference reads the same file and meets the
  // same gaps.
  o.omit_tensors = {"latent_lm.transformer.layers.0.norm1.weight", "latent_lm.transformer.layers.0.norm1.bias",
                    "latent_lm.transformer.layers.0.norm2.weight"};
  const std::string path = write(o);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const auto file = GgufFile::open(path);
  ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 4));
  const auto rows = random_values(4 * 32, 6);
  ref::History history;
  const auto want = ref::run_layer(ref::layer(*file, "latent_lm.transformer.layers.0"), columns(rows, 32),
                                   positions(0, 4), history, latent_setup(ctx->hparams, false));
  EXPECT_LT(column_error(run_latent_layer(*ctx, rows, 0), want), 2e-5);
}

TEST_F(Blocks, TheFp16ClampHoldsTheResidualStream) {
  const std::string path = write(t::micro_model());
  const auto file = GgufFile::open(path);
  // Inputs of up to a million are far beyond 65504, the largest finite half, so the residual sum
  // alone is enough to reach the clamp.
  const auto rows = random_values(3 * 32, 8, -1e6f, 1e6f);
  const auto l = ref::layer(*file, "latent_lm.transformer.layers.0");
  // The run without the clamp is the control: it must exceed 65504, which shows that the bound on
  // the clamped run is due to the clamp and not to small values.
  for (const bool clamp : {false, true}) {
    auto ctx = open(path, 1, clamp);
    ASSERT_TRUE(ctx);
    ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 3));
    ref::History history;
    const auto want = ref::run_layer(l, columns(rows, 32), positions(0, 3), history, latent_setup(ctx->hparams, clamp));
    const auto got = run_latent_layer(*ctx, rows, 0);
    EXPECT_LT(column_error(got, want), 1e-5) << clamp;
    // The comparison is by magnitude, so a large negative value counts as well; the outer abs then
    // drops its sign.
    const float largest =
        std::abs(*std::max_element(got.begin(), got.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    if (clamp) {
      EXPECT_LE(largest, 65504.0f);
    } else {
      EXPECT_GT(largest, 65504.0f);
    }
  }
}

// Codec decoder transformer layer 0 over T new columns at positions p.., with its sliding state.
std::vector<float> run_codec_layer(qvt_context& c, const std::vector<float>& rows, std::int64_t p) {
  const std::int64_t dim = c.hparams.tfm_dim;
  const std::int64_t context = c.hparams.tfm_context;
  const std::int64_t n = static_cast<std::int64_t>(rows.size()) / dim;
  EngineGraph g(c, qvtts::kDecodeGraph);
  Tensor* x = g.input(DType::F32, dim, n);
  Tensor* pos = g.input(kDTypeI32, n);
  // Keys are the context stored columns followed by the n new ones, so each row of the mask is
  // context + n wide.
  Tensor* mask = g.input(DType::F16, context + n, n);
  // Not const, because transformer_layer also hands results back through it: new_keys and
  // new_values are read from it after the call.
  qvtts::CodecStateInputs state{c.codec.transformer_keys[0], c.codec.transformer_values[0]};
  const qvtts::AttentionInputs in{static_cast<int>(c.hparams.tfm_n_heads), c.hparams.tfm_max_period, pos, mask};
  Tensor* out =
      g.output(qvtts::transformer_layer(g.ctx, g.graph, c.weights.decoder_transformer[0], x, in, state, c.options));
  EXPECT_NE(out, nullptr) << g.ctx.error();
  if (out == nullptr) return {};
  // The output does not depend on these copies, so they must be put into the graph by name.
  // Without them the stored state would stay as it was and the next call would miss these columns.
  // They come after the layer, which has to read the old state.
  g.graph.build_forward_expand(cpy(g.ctx, state.new_keys, state.keys));
  g.graph.build_forward_expand(cpy(g.ctx, state.new_values, state.values));
  g.set(x, rows);
  std::vector<std::int32_t> p32;
  // Starts fully hidden and opens what is allowed, the reverse of the latent mask, since here
  // entries can be closed at both ends of the window.
  std::vector<float> m(static_cast<std::size_t>((context + n) * n), kHidden);
  for (std::int64_t j = 0; j < n; ++j) {
    p32.push_back(static_cast<std::int32_t>(p + j));
    for (std::int64_t s = 0; s < context + n; ++s) {
      // Absolute position held by slot s. With a context of 4 and p = 3, slots 0 to 3 stand for
      // positions -1 to 2, and slot 4 is the first new column, position 3.
      const std::int64_t key = s < context ? p - context + s : p + s - context;
      // A key must exist, must not lie in the future and must be among the last context positions,
      // counting the query itself. Negative positions are slots not yet filled, so they stay
      // hidden. With a context of 4, query 6 sees 3 to 6.
      if (key >= 0 && key <= p + j && p + j - key < context) m[static_cast<std::size_t>(j * (context + n) + s)] = 0.0f;
    }
  }
  g.set(pos, p32);
  g.set_mask(mask, m);
  EXPECT_TRUE(g.run());
  return g.read(*out);
}

TEST_F(Blocks, CodecLayerSlidesItsStateLikeTheReference) {
  const std::string path = write(t::micro_model());
  const auto file = GgufFile::open(path);
  const auto l = ref::layer(*file, "codec.decoder_transformer.transformer.layers.0");
  std::vector<std::vector<float>> by_threads;
  for (const int threads : {1, 4}) {
    auto ctx = open(path, threads);
    ASSERT_TRUE(ctx);
    const std::int64_t context = ctx->hparams.tfm_context;
    // The same window as the mask in run_codec_layer, stated on absolute positions; a change to
    // one needs the other.
    const ref::LayerSetup setup{static_cast<int>(ctx->hparams.tfm_n_heads), ctx->hparams.tfm_max_period, false,
                                [context](std::int64_t q, std::int64_t k) { return k <= q && q - k < context; }};
    ref::History history;
    std::vector<float> all;
    std::int64_t p = 0;
    // Uneven chunks move the state by a different amount each time. p and the history carry on
    // across them, so each call depends on what the one before it stored.
    for (const std::size_t n : {3u, 7u, 4u}) {
      const auto rows = random_values(n * 16, static_cast<std::uint32_t>(20 + n));
      const auto want = ref::run_layer(l, columns(rows, 16), positions(p, n), history, setup);
      const auto got = run_codec_layer(*ctx, rows, p);
      EXPECT_LT(column_error(got, want), 2e-5) << "columns from " << p;
      all.insert(all.end(), got.begin(), got.end());
      p += static_cast<std::int64_t>(n);
    }
    // Checks the stored keys themselves and not just the outputs. Row r must hold position p -
    // context + r, oldest first, after the last of the 14 columns.
    const auto keys = EngineGraph::read_rows(*ctx, *ctx->codec.transformer_keys[0], 0, context);
    for (std::int64_t r = 0; r < context; ++r) {
      const auto& k = history.rows.at(p - context + r).first;
      for (std::size_t i = 0; i < 16; ++i) {
        ASSERT_NEAR(keys[static_cast<std::size_t>(r) * 16 + i], k[i], 2e-5 * (1 + std::abs(k[i]))) << r;
      }
    }
    by_threads.push_back(all);
  }
  EXPECT_EQ(by_threads[0], by_threads[1]);
}

// A model with two residual units per stage, so that the second one has dilation 2.
t::ModelOptions conv_model() {
  t::ModelOptions o = t::micro_model();
  o.n_residual_layers = 2;
  return o;
}

// Both vectors use the same layout, all samples of one channel and then the next, so they can be
// compared element by element.
struct ConvOutputs {
  std::vector<float> split;  // two calls, per channel the first call's samples then the second's
  std::vector<float> whole;  // one call over the whole signal after a reset
};

// Runs a signal through the convolution in two pieces and then in one. Only state links the two
// pieces, because each call builds its own graph.
ConvOutputs stream_twice(qvt_context& c, const ConvRecord& conv, Tensor* state, std::int64_t first, std::int64_t second,
                         const std::vector<float>& x) {
  const std::int64_t total = first + second;
  // Samples are stored channel by channel, so a stretch of time is cut out of each channel
  // separately. With 14 samples in total, from 5 and n 9, channel 1 copies x[19] to x[27].
  const auto part = [&](std::int64_t from, std::int64_t n) {
    std::vector<float> v;
    for (std::int64_t ch = 0; ch < conv.c_in; ++ch) {
      v.insert(v.end(), x.begin() + ch * total + from, x.begin() + ch * total + from + n);
    }
    return v;
  };
  const auto call = [&](const std::vector<float>& input, std::int64_t n) {
    EngineGraph g(c, qvtts::kDecodeGraph);
    Tensor* in = g.input(DType::F32, n, conv.c_in, 1);
    Tensor* out = g.output(qvtts::stream_conv(g.ctx, g.graph, conv, in, state));
    EXPECT_NE(out, nullptr) << g.ctx.error();
    g.set(in, input);
    EXPECT_TRUE(g.run());
    return g.read(*out);
  };
  // The order matters: the first call leaves its last samples in state, and the second needs them
  // as its past.
  const auto a = call(part(0, first), first);
  const auto b = call(part(first, second), second);
  ConvOutputs o;
  // Joins the pieces within each channel; putting b after a as a whole would mix time with
  // channels. It counts on as many samples coming out as went in, so it suits stride 1 only.
  for (std::int64_t ch = 0; ch < conv.c_out; ++ch) {
    o.split.insert(o.split.end(), a.begin() + ch * first, a.begin() + (ch + 1) * first);
    o.split.insert(o.split.end(), b.begin() + ch * second, b.begin() + (ch + 1) * second);
  }
  // Zeroes the codec state so that the single call starts from silence and not from the end of the
  // second piece.
  c.codec.buffer->clear(0);
  o.whole = call(x, total);
  return o;
}

TEST_F(Blocks, StreamingConvolutionContinuesWithoutASeam) {
  const std::string path = write(conv_model());
  const auto file = GgufFile::open(path);
  std::vector<std::vector<float>> by_threads;
  for (const int threads : {1, 4}) {
    auto ctx = open(path, threads);
    ASSERT_TRUE(ctx);
    const auto& w = ctx->weights;
    struct Case {
      const char* name;
      const ConvRecord& conv;
      Tensor* state;
      std::string prefix;
    };
    // The cases hold references into the context's weights, so they must not outlive ctx.
    const Case cases[] = {
        {"first conv", w.decoder_first, ctx->codec.first_conv, "codec.decoder.model.0.conv"},
        {"dilated unit", w.decoder_stages[0].units[1].conv1, ctx->codec.unit_conv1[0][1],
         "codec.decoder.model.4.block.1.conv"},
    };
    std::vector<float> outputs;
    for (const Case& c : cases) {
      ASSERT_NE(c.state, nullptr) << c.name;
      // The state must hold just the past samples that the first new output reaches back to: a
      // kernel of 3 with dilation 2 would need 4.
      EXPECT_EQ(c.state->ne[0], (c.conv.kernel - 1) * c.conv.dilation) << c.name;
      const auto x = random_values(static_cast<std::size_t>(14 * c.conv.c_in), 31);
      const ConvOutputs got = stream_twice(*ctx, c.conv, c.state, 5, 9, x);
      // The reference puts all the padding of (kernel - 1) * dilation zeros in place of the
      // missing past, which is what a cleared state amounts to.
      const ref::Vec want = ref::conv(ref::tensor(*file, c.prefix + ".weight"), ref::tensor(*file, c.prefix + ".bias"),
                                      {x.begin(), x.end()}, c.conv.c_in, c.conv.c_out, 1, c.conv.dilation,
                                      (c.conv.kernel - 1) * c.conv.dilation, false);
      EXPECT_LT(ref::max_relative_error(got.whole, want), 1e-5) << c.name;
      // Equal sizes are required before the loop indexes both vectors together.
      ASSERT_EQ(got.split.size(), got.whole.size());
      for (std::size_t i = 0; i < got.whole.size(); ++i) ASSERT_NEAR(got.split[i], got.whole[i], 1e-5) << c.name << i;
      outputs.insert(outputs.end(), got.split.begin(), got.split.end());
    }
    by_threads.push_back(outputs);
  }
  EXPECT_EQ(by_threads[0], by_threads[1]);
}

TEST_F(Blocks, CausalConvolutionPadsWithZerosOrCopies) {
  const std::string path = write(conv_model());
  const auto file = GgufFile::open(path);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const auto& w = ctx->weights;
  struct Case {
    const char* name;
    const ConvRecord& conv;
    std::string prefix;
    bool replicate;
  };
  // The first two cases share the convolution and its weights and differ only in the padding mode,
  // so a failure in just one of them points to the padding.
  const Case cases[] = {
      {"first, replicated", w.encoder_first, "codec.encoder.model.0.conv", true},
      {"first, zeros", w.encoder_first, "codec.encoder.model.0.conv", false},
      {"strided", w.encoder_stages[0].conv, "codec.encoder.model.4.conv", false},
  };
  for (const Case& c : cases) {
    // The length should be a multiple of each stride used, as the test expects exactly time /
    // stride output samples; a stride of 2 would give 8.
    const std::int64_t time = 16;
    const auto x = random_values(static_cast<std::size_t>(time * c.conv.c_in), 12);
    EngineGraph g(*ctx, qvtts::kEncodeGraph);
    Tensor* in = g.input(DType::F32, time, c.conv.c_in, 1);
    Tensor* out = g.output(qvtts::causal_conv(g.ctx, c.conv, in, c.replicate));
    ASSERT_NE(out, nullptr) << g.ctx.error();
    g.set(in, x);
    ASSERT_TRUE(g.run());
    const ref::Vec want = ref::conv(ref::tensor(*file, c.prefix + ".weight"), ref::tensor(*file, c.prefix + ".bias"),
                                    {x.begin(), x.end()}, c.conv.c_in, c.conv.c_out, c.conv.stride, c.conv.dilation,
                                    qvtts::conv_padding(c.conv), c.replicate);
    EXPECT_EQ(out->ne[0], time / c.conv.stride) << c.name;
    EXPECT_LT(ref::max_relative_error(g.read(*out), want), 1e-5) << c.name;
  }
}

TEST_F(Blocks, StreamingTransposedConvolutionKeepsTheOverlap) {
  const std::string path = write(conv_model());
  const auto file = GgufFile::open(path);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const ConvRecord& tr = ctx->weights.decoder_stages[0].conv;
  Tensor* state = ctx->codec.stage_convtr[0];
  // With a kernel of two strides, a frame overlaps only the next one. One stride of samples per
  // channel is then all the state has to keep.
  ASSERT_EQ(tr.kernel, 2 * tr.stride);
  ASSERT_EQ(state->ne[0], tr.stride);
  const std::int64_t frames = 5;
  const auto x = random_values(static_cast<std::size_t>(frames * tr.c_in), 17);
  std::vector<std::vector<float>> parts;
  std::int64_t done = 0;
  // Two frames and then three: the second call must add the tail the first one left before its
  // opening samples are complete.
  for (const std::int64_t n : {2, 3}) {
    EngineGraph g(*ctx, qvtts::kDecodeGraph);
    Tensor* in = g.input(DType::F32, tr.c_in, n);
    // Turns each input frame into its kernel-long contribution for each output channel. Adding the
    // overlaps, the bias and the carried tail is left to stream_conv_transpose.
    Tensor* cols = mul_mat(g.ctx, tr.weight, in);
    Tensor* out = g.output(qvtts::stream_conv_transpose(g.ctx, g.graph, cols, tr.stride, tr.c_out, tr.bias, state));
    ASSERT_NE(out, nullptr) << g.ctx.error();
    EXPECT_EQ(out->ne[0], n * tr.stride);
    // Here the input is stored frame by frame, so a run of frames is one contiguous range, unlike
    // the channel-first signals in stream_twice.
    g.set(in, std::vector<float>(x.begin() + done * tr.c_in, x.begin() + (done + n) * tr.c_in));
    ASSERT_TRUE(g.run());
    parts.push_back(g.read(*out));
    done += n;
  }
  const std::string name = "codec.decoder.model.2.convtr";
  const ref::Vec y =
      ref::conv_transpose(ref::tensor(*file, name + ".weight"), {x.begin(), x.end()}, tr.c_in, tr.c_out, tr.stride);
  const ref::Vec bias = ref::tensor(*file, name + ".bias");
  // The full length includes the tail that streaming holds back: with stride 4 and kernel 8, five
  // frames give 4 * 4 + 8 = 24 samples, of which 20 are emitted and 4 wait in the state.
  const std::int64_t length = (frames - 1) * tr.stride + tr.kernel;
  std::vector<float> got;
  ref::Vec want;
  ref::Vec overlap;
  for (std::int64_t o = 0; o < tr.c_out; ++o) {
    // 8 and 12 are 2 and 3 frames at a stride of 4 and have to change with the model's stride. The
    // pieces are joined per channel, as in stream_twice.
    got.insert(got.end(), parts[0].begin() + o * 8, parts[0].begin() + (o + 1) * 8);
    got.insert(got.end(), parts[1].begin() + o * 12, parts[1].begin() + (o + 1) * 12);
    for (std::int64_t s = 0; s < frames * tr.stride; ++s)
      want.push_back(y[static_cast<std::size_t>(o * length + s)] + bias[static_cast<std::size_t>(o)]);
    // The tail is compared without the bias. It is still incomplete, and a bias stored with it
    // would be added a second time when the next frames finish those samples.
    for (std::int64_t s = frames * tr.stride; s < length; ++s)
      overlap.push_back(y[static_cast<std::size_t>(o * length + s)]);
  }
  EXPECT_LT(ref::max_relative_error(got, want), 1e-5);
  // The state has one row per output channel, each holding one stride of samples, which matches
  // the order in which overlap was filled.
  EXPECT_LT(ref::max_relative_error(EngineGraph::read_rows(*ctx, *state, 0, tr.c_out), overlap), 1e-5);
}

}  // namespace
}  // namespace qvtts_blocks_test
}  // namespace qv::voice_native_sys
