// qv/voice_native_sys/kernels_test.cpp - matrix-product and convolution kernels
//
// Matrix products for every weight type against a float64 reference (weights dequantized,
// activations exact), over single columns, tiles with ragged edges, batches with a broadcast
// weight, permuted and strided activations; identical bits for 1 and N threads; every kernel set
// the processor has (scalar, AVX2 alone, AVX2 with the AVX-512 kernels) within rounding of the
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kernels_impl.hpp"
#include "qv/voice_native_sys/kernels.hpp"
#include "runtime_harness.hpp"

namespace qv::voice_native_sys {
namespace kernels_test {
namespace {

using testing::Harness;
using testing::Shape;

enum class BForm { Plain, Permuted, Strided };

struct MatCase {
  DType type;
  std::int64_t k, m, n, a2, b2, b3;
  BForm form;
  bool matrix = false;  // the weights set through Backend::matrix_set (packed where it packs)

  std::string name() const {
    static const char* forms[] = {"plain", "permuted", "strided"};
    return std::string(tensor_type_name(type)) + "_k" + std::to_string(k) + "_m" + std::to_string(m) + "_n" +
           std::to_string(n) + "_b" + std::to_string(b2) + "x" + std::to_string(b3) + "_" + forms[static_cast<int>(form)] +
           (matrix ? "_matrix" : "");
  }
};

// The kernel sets this processor runs, each once.
std::vector<Isa> kernel_sets() {
  std::vector<Isa> sets;
  for (Isa isa : {Isa::Scalar, Isa::Avx2, Isa::Avx512}) {
    if (resolve_isa(isa) == isa) sets.push_back(isa);
  }
  return sets;
}

struct BuiltMat {
  Tensor* out;
  std::vector<double> want;
  std::vector<double> tol;
};

BuiltMat build(Harness& h, const MatCase& c) {
  const std::vector<float> weights = testing::random_values(c.k * c.m * c.a2, 31);
  Tensor* a = c.matrix ? h.matrix(c.type, {c.k, c.m, c.a2, 1}, weights) : h.input(c.type, {c.k, c.m, c.a2, 1}, weights);
  Tensor* b = nullptr;
  switch (c.form) {
    case BForm::Plain: b = h.f32({c.k, c.n, c.b2, c.b3}, 32); break;
    case BForm::Permuted: b = permute(h.ctx, h.f32({c.k, c.b2, c.n, c.b3}, 32), 0, 2, 1, 3); break;
    case BForm::Strided: b = transpose(h.ctx, h.f32({c.n, c.k, c.b2, c.b3}, 32)); break;
  }
  const std::vector<double> av = h.values(*a);
  const std::vector<double> bv = h.values(*b);
  const std::int64_t block = c.type == DType::Q8_0 ? 32 : (c.type == DType::Q4_K || c.type == DType::Q6_K ? 256 : 0);
  BuiltMat r{mul_mat(h.ctx, a, b), {}, {}};
  for (std::int64_t i3 = 0; i3 < c.b3; ++i3) {
    for (std::int64_t i2 = 0; i2 < c.b2; ++i2) {
      const std::int64_t a2 = i2 / (c.b2 / c.a2);
      for (std::int64_t j = 0; j < c.n; ++j) {
        const double* x = &bv[static_cast<std::size_t>(((i3 * c.b2 + i2) * c.n + j) * c.k)];
        for (std::int64_t i = 0; i < c.m; ++i) {
          const double* w = &av[static_cast<std::size_t>((a2 * c.m + i) * c.k)];
          double s = 0, mag = 0, quant = 0;
          for (std::int64_t t = 0; t < c.k; ++t) {
            s += w[t] * x[t];
            mag += std::abs(w[t] * x[t]);
          }
          if (block > 0) {
            // Rounding the activations to 8 bits moves each by at most half a step of its block.
            for (std::int64_t b0 = 0; b0 < c.k; b0 += block) {
              double amax = 0, wsum = 0;
              for (std::int64_t t = b0; t < b0 + block; ++t) {
                amax = std::max(amax, std::abs(x[t]));
                wsum += std::abs(w[t]);
              }
              quant += wsum * amax / 254.0 * 1.01;
            }
          }
          r.want.push_back(s);
          r.tol.push_back(quant + 2e-6 * mag + 1e-6);
        }
      }
    }
  }
  return r;
}

std::vector<MatCase> mat_cases() {
  std::vector<MatCase> cases = {
      {DType::F32, 64, 17, 1, 1, 1, 1, BForm::Plain},     {DType::F32, 37, 9, 5, 1, 1, 1, BForm::Plain},
      {DType::F32, 128, 33, 40, 1, 1, 1, BForm::Plain},   {DType::F32, 2000, 11, 100, 1, 1, 1, BForm::Plain},
      {DType::F32, 16, 12, 3, 2, 6, 2, BForm::Plain},     {DType::F32, 24, 40, 5, 4, 4, 1, BForm::Permuted},
      {DType::F32, 1, 6, 7, 3, 3, 1, BForm::Plain},       {DType::F32, 40, 10, 6, 1, 2, 1, BForm::Strided},
      {DType::F32, 45, 21, 19, 1, 1, 1, BForm::Plain},
      {DType::F16, 96, 13, 1, 1, 1, 1, BForm::Plain},     {DType::F16, 96, 13, 3, 1, 1, 1, BForm::Plain},
      {DType::F16, 101, 21, 7, 1, 1, 1, BForm::Plain},    {DType::F16, 64, 9, 130, 1, 1, 1, BForm::Plain},
      {DType::F16, 32, 20, 4, 2, 4, 1, BForm::Permuted},  {DType::F16, 1024, 9, 60, 1, 1, 1, BForm::Plain},
      {DType::BF16, 72, 15, 1, 1, 1, 1, BForm::Plain},
      {DType::BF16, 72, 15, 9, 1, 1, 1, BForm::Plain},    {DType::Q8_0, 256, 19, 1, 1, 1, 1, BForm::Plain},
      {DType::Q8_0, 96, 21, 1, 1, 1, 1, BForm::Plain},
      {DType::Q8_0, 256, 19, 5, 1, 1, 1, BForm::Plain},   {DType::Q8_0, 96, 7, 41, 1, 2, 1, BForm::Strided},
      {DType::Q8_0, 64, 12, 3, 2, 4, 1, BForm::Permuted}, {DType::Q8_0, 160, 37, 20, 1, 1, 1, BForm::Plain},
      {DType::Q4_K, 512, 9, 1, 1, 1, 1, BForm::Plain},
      {DType::Q4_K, 512, 9, 6, 1, 1, 1, BForm::Plain},    {DType::Q4_K, 256, 30, 13, 1, 3, 1, BForm::Plain},
      {DType::Q6_K, 512, 9, 1, 1, 1, 1, BForm::Plain},    {DType::Q6_K, 256, 30, 13, 1, 3, 1, BForm::Plain},
  };
  // Q4_K matrices in the packed layout: whole groups of sixteen rows with and without a stored
  // tail, one column and tiles with ragged edges, a broadcast weight, strided activations.
  const MatCase matrices[] = {
      {DType::Q4_K, 512, 16, 1, 1, 1, 1, BForm::Plain},   {DType::Q4_K, 512, 37, 1, 1, 1, 1, BForm::Plain},
      {DType::Q4_K, 256, 48, 7, 1, 1, 1, BForm::Plain},   {DType::Q4_K, 768, 35, 13, 2, 4, 1, BForm::Plain},
      {DType::Q4_K, 256, 70, 41, 1, 1, 1, BForm::Strided}, {DType::F32, 64, 17, 3, 1, 1, 1, BForm::Plain},
  };
  for (MatCase c : matrices) {
    c.matrix = true;
    cases.push_back(c);
  }
  return cases;
}

class MulMatTest : public ::testing::TestWithParam<MatCase> {};

TEST_P(MulMatTest, MatchesFloat64ReferenceOnEveryKernelSet) {
  for (Isa isa : kernel_sets()) {
    Harness h(1, isa);
    BuiltMat b = build(h, GetParam());
    ASSERT_NE(b.out, nullptr) << h.ctx.error();
    const std::vector<float> got = h.compute(b.out);
    ASSERT_EQ(h.status, Status::Success);
    ASSERT_EQ(got.size(), b.want.size());
    int reported = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (!(std::abs(got[i] - b.want[i]) <= b.tol[i]) && reported++ < 5) {
        ADD_FAILURE() << isa_name(h.backend().isa()) << " element " << i << ": " << got[i] << " want " << b.want[i]
                      << " tol " << b.tol[i];
      }
    }
  }
}

// More threads also split the columns of a product with few row blocks, so the tiles change.
TEST_P(MulMatTest, SameBitsForOneTwoAndFiveThreadsOnEveryKernelSet) {
  for (Isa isa : kernel_sets()) {
    std::vector<float> first;
    for (int threads : {1, 2, 5}) {
      Harness h(threads, isa);
      BuiltMat b = build(h, GetParam());
      const std::vector<float> got = h.compute(b.out);
      ASSERT_EQ(h.status, Status::Success);
      if (first.empty()) {
        first = got;
        continue;
      }
      ASSERT_EQ(got.size(), first.size());
      EXPECT_EQ(std::memcmp(got.data(), first.data(), got.size() * sizeof(float)), 0)
          << isa_name(isa) << ", " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MulMatTest, ::testing::ValuesIn(mat_cases()),
                         [](const ::testing::TestParamInfo<MatCase>& p) { return p.param.name(); });

// Attention multiplies by a transposed view of its values; the product reads it in place. Widths
// of 9 and 45 take every path of the kernels (32 and 8 outputs at once, single ones).
TEST(MulMatTransposedWeight, MatchesFloat64ReferenceWithTheSameBitsOnAnySplit) {
  for (const std::int64_t m : {9, 45}) {
    std::vector<float> first;
    for (auto [threads, isa] : {std::pair{1, Isa::Scalar}, std::pair{1, Isa::Auto}, std::pair{3, Isa::Auto}}) {
      Harness h(threads, isa);
      Tensor* a = transpose(h.ctx, h.f32({m, 70, 2, 1}, 51));  // [70, m, 2]: columns contiguous
      Tensor* b = h.f32({70, 5, 4, 1}, 52);
      Tensor* out = mul_mat(h.ctx, a, b);
      ASSERT_NE(out, nullptr) << h.ctx.error();
      const std::vector<double> av = h.values(*a);
      const std::vector<double> bv = h.values(*b);
      const std::vector<float> got = h.compute(out);
      ASSERT_EQ(h.status, Status::Success);
      ASSERT_EQ(got.size(), static_cast<std::size_t>(m * 5 * 4));
      for (std::int64_t i2 = 0; i2 < 4; ++i2) {
        for (std::int64_t j = 0; j < 5; ++j) {
          for (std::int64_t i = 0; i < m; ++i) {
            double want = 0, mag = 0;
            for (std::int64_t t = 0; t < 70; ++t) {
              const double p = av[static_cast<std::size_t>(((i2 / 2) * m + i) * 70 + t)] * bv[static_cast<std::size_t>((i2 * 5 + j) * 70 + t)];
              want += p;
              mag += std::abs(p);
            }
            ASSERT_NEAR(got[static_cast<std::size_t>((i2 * 5 + j) * m + i)], want, 2e-6 * mag + 1e-6) << i2 << " " << j << " " << i;
          }
        }
      }
      if (threads == 1 && isa == Isa::Scalar) continue;
      if (first.empty()) {
        first = got;
      } else {
        EXPECT_EQ(std::memcmp(got.data(), first.data(), got.size() * sizeof(float)), 0);
      }
    }
  }
}

// Attention's keys hold every head in one cache row; one query per head reads them row by row.
TEST(MulMatBatchesInRows, MatchesFloat64ReferenceWithTheSameBitsOnAnySplit) {
  constexpr std::int64_t k = 40, rows = 23, heads = 5;
  std::vector<float> first;
  for (auto [threads, isa] : {std::pair{1, Isa::Scalar}, std::pair{1, Isa::Auto}, std::pair{3, Isa::Auto}}) {
    Harness h(threads, isa);
    Tensor* a = permute(h.ctx, h.f32({k, heads, rows, 1}, 61), 0, 2, 1, 3);  // [k, rows, heads]
    Tensor* b = h.f32({k, 1, heads, 1}, 62);
    Tensor* out = mul_mat(h.ctx, a, b);
    ASSERT_NE(out, nullptr) << h.ctx.error();
    const std::vector<double> av = h.values(*a);
    const std::vector<double> bv = h.values(*b);
    const std::vector<float> got = h.compute(out);
    ASSERT_EQ(h.status, Status::Success);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(rows * heads));
    for (std::int64_t hd = 0; hd < heads; ++hd) {
      for (std::int64_t j = 0; j < rows; ++j) {
        double want = 0, mag = 0;
        for (std::int64_t t = 0; t < k; ++t) {
          const double p = av[static_cast<std::size_t>((hd * rows + j) * k + t)] * bv[static_cast<std::size_t>(hd * k + t)];
          want += p;
          mag += std::abs(p);
        }
        ASSERT_NEAR(got[static_cast<std::size_t>(hd * rows + j)], want, 2e-6 * mag + 1e-6) << hd << " " << j;
      }
    }
    if (threads == 1 && isa == Isa::Scalar) continue;
    if (first.empty()) {
      first = got;
    } else {
      EXPECT_EQ(std::memcmp(got.data(), first.data(), got.size() * sizeof(float)), 0);
    }
  }
}

// A packed product's columns give the same bits whatever tiles they are taken in: all at once,
// in ragged runs, one at a time, and as the single column of a product of one.
TEST(PackedMatrix, SameBitsForAnyColumnTiling) {
  constexpr std::int64_t k = 512, m = 35, n = 9;  // two groups of sixteen and a stored tail of three
  const std::size_t row = type_row_bytes(DType::Q4_K, k);
  std::vector<std::uint8_t> stored(row * m);
  const std::vector<float> weights = testing::random_values(static_cast<std::size_t>(k * m), 71);
  for (std::int64_t r = 0; r < m; ++r) {
    type_traits(DType::Q4_K)->from_float(weights.data() + r * k, stored.data() + static_cast<std::size_t>(r) * row, k);
  }
  std::vector<std::uint8_t> packed(stored.size());
  pack_q4_k_x16(stored.data(), row, m, k, packed.data());
  const std::size_t col = act_bytes(ActForm::Q8K, k);
  std::vector<std::uint8_t> acts(col * n);
  const std::vector<float> x = testing::random_values(static_cast<std::size_t>(k * n), 72);
  for (std::int64_t j = 0; j < n; ++j) {
    quantize_act_q8k(x.data() + j * k, acts.data() + static_cast<std::size_t>(j) * col, k);
  }
  for (Isa isa : kernel_sets()) {
    const TypeKernels* tk = kernel_table(isa).for_type(DType::Q4_K, true);
    if (tk == nullptr) continue;
    SCOPED_TRACE(isa_name(isa));
    std::vector<std::uint8_t> scratch(tk->scratch_bytes(m, k));
    const auto run = [&](std::int64_t first, std::int64_t count, std::int64_t columns, std::vector<float>& out) {
      MatmulArgs args{};
      args.k = k;
      args.m = m;
      args.n = count;
      args.a = packed.data();
      args.lda = row;
      args.b = acts.data() + static_cast<std::size_t>(first) * col;
      args.ldb = col;
      args.c = out.data() + first * m;
      args.ldc = m * sizeof(float);
      args.scratch = scratch.data();
      args.single_column = columns == 1;
      args.rows = m;
      args.columns = columns;
      tk->matmul(args);
    };
    std::vector<float> whole(static_cast<std::size_t>(m * n));
    run(0, n, n, whole);
    std::vector<float> runs(whole.size());
    for (std::int64_t j = 0; j < n; j += 6) run(j, std::min<std::int64_t>(6, n - j), n, runs);
    std::vector<float> single(whole.size());
    std::vector<float> alone(whole.size());
    for (std::int64_t j = 0; j < n; ++j) {
      run(j, 1, n, single);
      run(j, 1, 1, alone);
    }
    for (const auto* other : {&runs, &single, &alone}) {
      EXPECT_EQ(std::memcmp(other->data(), whole.data(), whole.size() * sizeof(float)), 0)
          << (other == &runs ? "runs of six" : other == &single ? "one column at a time" : "products of one column");
    }
  }
}

// A matrix the backend laid out in its own form is refused to every reader but the products, and
// to partial writes. Every set but the scalar one packs Q4_K matrices.
TEST(PackedMatrix, OnlyProductsMayReadIt) {
  for (Isa isa : kernel_sets()) {
    SCOPED_TRACE(isa_name(isa));
    Harness h(1, isa);
    Tensor* w = h.matrix(DType::Q4_K, {256, 32, 1, 1}, testing::random_values(256 * 32, 5));
    Tensor* rows = get_rows(h.ctx, w, h.ints(DType::I32, {2, 1, 1, 1}, std::vector<std::int32_t>{0, 17}));
    ASSERT_NE(rows, nullptr) << h.ctx.error();
    h.compute(rows);
    if (isa == Isa::Scalar) {
      EXPECT_EQ(h.status, Status::Success);
      EXPECT_EQ(w->flags & kFlagPacked, 0u);
      continue;
    }
    EXPECT_NE(w->flags & kFlagPacked, 0u);
    EXPECT_EQ(h.status, Status::InvalidGraph);
    // Bytes set into it later are in the stored layout: only the whole matrix, which unpacks it.
    const std::vector<std::uint8_t> zeros(n_bytes(*w));
    EXPECT_EQ(h.backend().tensor_set(*w, zeros.data(), 0, 16), Status::InvalidArgument);
    EXPECT_NE(w->flags & kFlagPacked, 0u);
    EXPECT_EQ(h.backend().tensor_set(*w, zeros.data(), 0, zeros.size()), Status::Success);
    EXPECT_EQ(w->flags & kFlagPacked, 0u);
  }
}

TEST(KernelSets, AutoPicksTheBestSetAndAnySetFallsBackToOneThatRuns) {
  const Isa best = detect_isa();
  EXPECT_NE(best, Isa::Auto);
  EXPECT_EQ(resolve_isa(Isa::Auto), best);
  EXPECT_EQ(resolve_isa(Isa::Scalar), Isa::Scalar);
  EXPECT_EQ(resolve_isa(Isa::Avx512), best);
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")) {
    EXPECT_EQ(resolve_isa(Isa::Avx2), Isa::Avx2);
    EXPECT_EQ(best, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") ? Isa::Avx512 : Isa::Avx2);
  } else {
    EXPECT_EQ(resolve_isa(Isa::Avx2), Isa::Scalar);
  }
#endif
}

// A half-precision kernel with more channels than output steps (the decoder's first convolution
// on a short window) takes the channel-major product; both ways must give the convolution.
TEST(KernelSets, ConvolutionMatchesFloat64ReferenceForFewAndManySteps) {
  struct Shape1d {
    std::int64_t steps_in, c_in, c_out;
  };
  for (const Shape1d s : {Shape1d{12, 8, 40}, Shape1d{60, 8, 20}}) {
    std::vector<float> first;
    for (auto [threads, isa] : {std::pair{1, Isa::Scalar}, std::pair{1, Isa::Auto}, std::pair{3, Isa::Auto}}) {
      Harness h(threads, isa);
      Tensor* w = h.input(DType::F16, {3, s.c_in, s.c_out, 1}, testing::random_values(3 * s.c_in * s.c_out, 44));
      Tensor* x = h.f32({s.steps_in, s.c_in, 1, 1}, 45);
      const std::vector<double> wv = h.values(*w);
      const std::vector<double> xv = h.values(*x);
      const std::vector<float> got = h.compute(conv_1d(h.ctx, w, x, 2, 1, 1));
      ASSERT_EQ(h.status, Status::Success);
      const std::int64_t steps = (s.steps_in + 2 - 3) / 2 + 1;
      ASSERT_EQ(got.size(), static_cast<std::size_t>(steps * s.c_out));
      for (std::int64_t o = 0; o < s.c_out; ++o) {
        for (std::int64_t t = 0; t < steps; ++t) {
          double want = 0, mag = 0;
          for (std::int64_t c = 0; c < s.c_in; ++c) {
            for (std::int64_t j = 0; j < 3; ++j) {
              const std::int64_t at = 2 * t + j - 1;
              if (at < 0 || at >= s.steps_in) continue;
              const double v = wv[static_cast<std::size_t>((o * s.c_in + c) * 3 + j)] * xv[static_cast<std::size_t>(c * s.steps_in + at)];
              want += v;
              mag += std::abs(v);
            }
          }
          ASSERT_NEAR(got[static_cast<std::size_t>(o * steps + t)], want, 2e-6 * mag + 1e-6) << o << " " << t;
        }
      }
      if (threads == 1 && isa == Isa::Scalar) continue;
      if (first.empty()) {
        first = got;
      } else {
        EXPECT_EQ(std::memcmp(got.data(), first.data(), got.size() * sizeof(float)), 0);
      }
    }
  }
}

// Eight blocks of `block` values: ordinary ones, a tiny scale, ties at scale 1, an empty block,
// and a NaN, an infinity and a huge value among ordinary ones.
std::vector<float> rounding_cases(std::size_t block) {
  std::vector<float> x = testing::random_values(block * 8, 43);
  for (std::size_t i = block; i < 2 * block; ++i) x[i] *= 1e-30f;
  for (std::size_t i = 2 * block; i < 3 * block; ++i) x[i] = static_cast<float>(i % 9) - 4.5f;
  x[2 * block] = 127.0f;
  std::fill(x.begin() + static_cast<std::ptrdiff_t>(3 * block), x.begin() + static_cast<std::ptrdiff_t>(4 * block), 0.0f);
  x[4 * block + 2] = std::numeric_limits<float>::quiet_NaN();
  x[5 * block + 10] = std::numeric_limits<float>::infinity();
  x[6 * block + 8] = -3e38f;
  return x;
}

template <class Block>
void expect_same_rounding(std::int64_t block, auto quantize) {
  const std::vector<float> x = rounding_cases(static_cast<std::size_t>(block));
  std::vector<Block> scalar(8);
  std::vector<Block> avx2(8);
  quantize(scalar_kernel_table())(x.data(), scalar.data(), 8 * block);
  quantize(avx2_kernel_table())(x.data(), avx2.data(), 8 * block);
  for (std::size_t b = 0; b < 8; ++b) {
    EXPECT_EQ(std::memcmp(&scalar[b], &avx2[b], sizeof(Block)), 0) << "block " << b << " of " << block;
  }
}

// Both sets must feed the quantized kernels the same integers (and, for the K-quants, the same
// sums of 16): rounding ties, clamping, empty blocks and values that are not finite included.
TEST(KernelSets, ActivationRoundingGivesTheSameBytesOnBothSets) {
  if (resolve_isa(Isa::Avx2) != Isa::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
  expect_same_rounding<ActQ8>(kQk8_0, [](const KernelTable& t) { return t.quantize_q8; });
  expect_same_rounding<ActQ8K>(kQkK, [](const KernelTable& t) { return t.quantize_q8k; });
}

TEST(KernelSets, ConvolutionAgreesAcrossSetsAndThreads) {
  std::vector<std::vector<float>> results;
  for (auto [threads, isa] : {std::pair{1, Isa::Scalar}, std::pair{1, Isa::Auto}, std::pair{4, Isa::Auto}}) {
    Harness h(threads, isa);
    Tensor* w = h.input(DType::F16, {7, 16, 24, 1}, testing::random_values(7 * 16 * 24, 41));
    Tensor* x = h.f32({301, 16, 1, 1}, 42);
    results.push_back(h.compute(conv_1d(h.ctx, w, x, 1, 3, 2)));
    ASSERT_EQ(h.status, Status::Success);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t i = 0; i < results[0].size(); ++i) ASSERT_NEAR(results[0][i], results[1][i], 1e-4);
  EXPECT_EQ(std::memcmp(results[1].data(), results[2].data(), results[1].size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace kernels_test
}  // namespace qv::voice_native_sys
