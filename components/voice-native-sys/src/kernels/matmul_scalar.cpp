// qv/voice_native_sys/kernels/matmul_scalar.cpp - portable matrix-product kernels and row
// conversions: the reference the AVX2 kernels are checked against, and the fallback.
#include <cstring>

#include "elements_impl.hpp"
#include "fast_math_impl.hpp"
#include "kernels_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// The offset counts elements, so it is scaled to bytes here. Copying the bytes makes the read
// valid at any alignment of the row.
float f32_at(const std::uint8_t* row, std::int64_t t) {
  float v = 0.0f;
  std::memcpy(&v, row + 4 * t, sizeof v);
  return v;
}

float f16_at(const std::uint8_t* row, std::int64_t t) {
  std::uint16_t h = 0;
  std::memcpy(&h, row + 2 * t, sizeof h);
  return fp16_to_fp32(h);
}

float bf16_at(const std::uint8_t* row, std::int64_t t) {
  std::uint16_t h = 0;
  std::memcpy(&h, row + 2 * t, sizeof h);
  return bf16_to_fp32(h);
}

// At is a template argument, so one loop nest serves three weight formats, each widened to F32 one
// element at a time. The products go into a single accumulator in order of t, which fixes the
// rounding. With K of zero every output is written as 0.
template <float (*At)(const std::uint8_t*, std::int64_t)>
void matmul_float(const MatmulArgs& g) {
  for (std::int64_t j = 0; j < g.n; ++j) {
    const auto* x = reinterpret_cast<const float*>(g.b + static_cast<std::size_t>(j) * g.ldb);
    // ldc is a stride in bytes, so the pointer steps as bytes and only then becomes float again;
    // elements of one output column are adjacent.
    auto* out = reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(g.c) + static_cast<std::size_t>(j) * g.ldc);
    for (std::int64_t i = 0; i < g.m; ++i) {
      const std::uint8_t* row = g.a + static_cast<std::size_t>(i) * g.lda;
      float s = 0.0f;
      for (std::int64_t t = 0; t < g.k; ++t) s += At(row, t) * x[t];
      out[i] = s;
    }
  }
}

float* column(const MatmulArgs& g, std::int64_t j) {
  return reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(g.c) + static_cast<std::size_t>(j) * g.ldc);
}

void matmul_q8_0(const MatmulArgs& g) {
  // Only whole blocks are counted, so values past the last full block would not enter the product.
  const std::int64_t nb = g.k / kQk8_0;
  for (std::int64_t i = 0; i < g.m; ++i) {
    const auto* w = reinterpret_cast<const BlockQ8_0*>(g.a + static_cast<std::size_t>(i) * g.lda);
    for (std::int64_t j = 0; j < g.n; ++j) {
      const auto* x = reinterpret_cast<const ActQ8*>(g.b + static_cast<std::size_t>(j) * g.ldb);
      float acc = 0.0f;
      for (std::int64_t b = 0; b < nb; ++b) {
        int isum = 0;
        // The block sum is exact: 32 products of at most 128 * 128 reach 524288, which fits an int
        // and converts to float without rounding.
        for (int t = 0; t < 32; ++t) isum += w[b].qs[t] * x[b].qs[t];
        // The two scales are multiplied first, then applied to the sum. Another grouping could
        // round differently.
        acc += static_cast<float>(isum) * (fp16_to_fp32(w[b].d) * x[b].d);
      }
      column(g, j)[i] = acc;
    }
  }
}

void matmul_q4_k(const MatmulArgs& g) {
  const std::int64_t nb = g.k / kQkK;
  // Scratch must hold one unpacked row, the size q4k_row_scratch gives. Each row is unpacked once,
  // serves every column, and is then overwritten by the next, so concurrent calls need separate
  // scratch.
  auto* u = reinterpret_cast<UnpackedQ4K*>(g.scratch);
  for (std::int64_t i = 0; i < g.m; ++i) {
    const auto* w = reinterpret_cast<const BlockQ4_K*>(g.a + static_cast<std::size_t>(i) * g.lda);
    for (std::int64_t b = 0; b < nb; ++b) unpack_q4k(w[b], u[b]);
    for (std::int64_t j = 0; j < g.n; ++j) {
      const auto* x = reinterpret_cast<const ActQ8K*>(g.b + static_cast<std::size_t>(j) * g.ldb);
      float acc = 0.0f;
      for (std::int64_t b = 0; b < nb; ++b) {
        int sumi = 0;
        int summ = 0;
        for (int s = 0; s < 8; ++s) {
          int dot = 0;
          for (int t = 0; t < 32; ++t) dot += u[b].q[32 * s + t] * x[b].qs[32 * s + t];
          // With 6-bit scales and 4-bit quants the total stays within 8 * 63 * 32 * 15 * 128 =
          // 30965760, so an int cannot overflow.
          sumi += u[b].sc[s] * dot;
          // A sub-block's min is the same for its 32 values, so it needs only the sum of their
          // activations. bsums holds sums of 16, hence two entries: sub-block 3 covers values 96
          // to 127 and takes entries 6 and 7.
          summ += u[b].m[s] * (x[b].bsums[2 * s] + x[b].bsums[2 * s + 1]);
        }
        acc += u[b].d * x[b].d * static_cast<float>(sumi) - u[b].dmin * x[b].d * static_cast<float>(summ);
      }
      column(g, j)[i] = acc;
    }
  }
}

void matmul_q6_k(const MatmulArgs& g) {
  const std::int64_t nb = g.k / kQkK;
  auto* u = reinterpret_cast<UnpackedQ6K*>(g.scratch);
  for (std::int64_t i = 0; i < g.m; ++i) {
    const auto* w = reinterpret_cast<const BlockQ6_K*>(g.a + static_cast<std::size_t>(i) * g.lda);
    for (std::int64_t b = 0; b < nb; ++b) unpack_q6k(w[b], u[b]);
    for (std::int64_t j = 0; j < g.n; ++j) {
      const auto* x = reinterpret_cast<const ActQ8K*>(g.b + static_cast<std::size_t>(j) * g.ldb);
      float acc = 0.0f;
      for (std::int64_t b = 0; b < nb; ++b) {
        int sumi = 0;
        for (int s = 0; s < 16; ++s) {
          int dot = 0;
          for (int t = 0; t < 16; ++t) dot += u[b].q[16 * s + t] * x[b].qs[16 * s + t];
          // The unpacked quants carry an offset of 32, removed here through the activation sum
          // instead of per value. For q = 40 and x = 3, 120 - 32 * 3 = 24, the same as 8 * 3.
          sumi += u[b].sc[s] * (dot - 32 * x[b].bsums[s]);
        }
        acc += u[b].d * x[b].d * static_cast<float>(sumi);
      }
      column(g, j)[i] = acc;
    }
  }
}

std::size_t no_scratch(std::int64_t, std::int64_t) { return 0; }

// The size depends on K alone, since the kernel keeps one unpacked row at a time.
std::size_t q4k_row_scratch(std::int64_t, std::int64_t k) {
  return static_cast<std::size_t>(k / kQkK) * sizeof(UnpackedQ4K);
}

std::size_t q6k_row_scratch(std::int64_t, std::int64_t k) {
  return static_cast<std::size_t>(k / kQkK) * sizeof(UnpackedQ6K);
}

void f16_row_to_f32(const std::uint16_t* src, float* dst, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) dst[i] = fp16_to_fp32(src[i]);
}

void f32_row_to_f16(const float* src, std::uint16_t* dst, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) dst[i] = fp32_to_fp16(src[i]);
}

void gelu_row(const float* x, float* out, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) out[i] = gelu_tanh_approx(x[i]);
}

void elu_row(const float* x, float* out, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) out[i] = elu_approx(x[i]);
}

// Adds x[t] times row t to out for each t, without clearing out first, so the caller sets its
// starting values; a count of zero leaves it unchanged. Both strides are in bytes. The restrict
// qualifiers promise that out does not overlap the weight rows.
void add_scaled_rows(float* out, const std::uint8_t* w, std::size_t w_stride, const std::uint8_t* x,
                     std::size_t x_stride, std::int64_t count, std::int64_t m) {
  for (std::int64_t t = 0; t < count; ++t) {
    const float v = load_f32(x + static_cast<std::size_t>(t) * x_stride);
    const float* __restrict row = reinterpret_cast<const float*>(w + static_cast<std::size_t>(t) * w_stride);
    float* __restrict o = out;
    for (std::int64_t i = 0; i < m; ++i) o[i] += v * row[i];
  }
}

}  // namespace

const KernelTable& scalar_kernel_table() {
  // Built once on first use, and initialised by position, so the entries must follow the field
  // order of KernelTable. Each ActForm must match the type its kernel casts g.b to. The empty
  // entry leaves a null matmul, which for_type reports as nullptr for packed weights.
  static const KernelTable table{
      Isa::Scalar,
      {matmul_float<f32_at>, ActForm::F32, no_scratch},
      {matmul_float<f16_at>, ActForm::F32, no_scratch},
      {matmul_float<bf16_at>, ActForm::F32, no_scratch},
      {matmul_q8_0, ActForm::Q8, no_scratch},
      {matmul_q4_k, ActForm::Q8K, q4k_row_scratch},
      {matmul_q6_k, ActForm::Q8K, q6k_row_scratch},
      {},
      f16_row_to_f32,
      f32_row_to_f16,
      gelu_row,
      elu_row,
      quantize_act_q8,
      quantize_act_q8k,
      add_scaled_rows,
  };
  return table;
}

// The result points into this table, and callers must handle nullptr. A packed request never falls
// back to the plain Q4_K kernel, because that one reads a different layout.
const TypeKernels* KernelTable::for_type(DType t, bool packed) const {
  if (packed) return t == DType::Q4_K && q4_k_x16.matmul != nullptr ? &q4_k_x16 : nullptr;
  switch (t) {
    case DType::F32: return &f32;
    case DType::F16: return &f16;
    case DType::BF16: return &bf16;
    case DType::Q8_0: return &q8_0;
    case DType::Q4_K: return &q4_k;
    case DType::Q6_K: return &q6_k;
    case DType::I32:
    case DType::I64: return nullptr;  // index types are never multiplied
  }
  return nullptr;
}

}  // namespace qv::voice_native_sys
