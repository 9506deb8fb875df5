// qv/voice_native_sys/kernels_impl.hpp - the kernel table of one instruction set and the data
// forms the matrix-product kernels work on.
//
// A matrix-product kernel computes a block of m weight rows against n prepared activation
// columns over the whole K, writing c[i + j * ldc]. Every output element is reduced in an order
// that depends only on the product's shape (single_column), never on m, n or the block's
// position, so splitting the work across threads never changes a result. Against quantized
// weights the activations are first rounded to 8 bits (ActQ8 per 32 values for Q8_0, ActQ8K per
// 256 for Q4_K and Q6_K) by the shared quantizers (the AVX2 and AVX-512 tables' rounding gives the
// same integers), identical for every set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv/voice_native_sys/kernels.hpp"
#include "qv/voice_native_sys/types.hpp"

namespace qv::voice_native_sys {

struct ActQ8 {
  float d;
  std::int8_t qs[32];
};

struct ActQ8K {
  float d;
  std::int16_t bsums[16];  // sums of qs over each run of 16
  std::int8_t qs[256];
};

// Q4_K and Q6_K super-blocks spread into bytes, so that many columns reuse the decoding.
struct UnpackedQ4K {
  float d;
  float dmin;
  std::int16_t sc[8];
  std::int16_t m[8];
  std::uint8_t q[256];  // 0..15 in value order
};

struct UnpackedQ6K {
  float d;
  std::int16_t sc[16];
  std::int16_t scv[8][16];  // per run of 32 values: its two scales, each 8 times
  std::uint8_t q[256];      // 0..63 in value order
};

// Sixteen Q4_K weight rows interleaved, one super-block of each, in the bytes of their sixteen
// stored blocks: the scales and super-scales of all sixteen rows side by side, then the quants
// in runs that a 64-byte register multiplies at once. qs[j][p] holds, for every row r, four
// values of sub-block j at bytes 4r .. 4r + 3: values 4p .. 4p + 3 in the low nibbles and
// values 16 + 4p .. 16 + 4p + 3 in the high ones. A matrix in this layout (kFlagPacked) keeps
// its rows past the last whole group of sixteen in the stored layout after the groups.
struct PackedQ4Kx16 {
  std::uint16_t d[16];
  std::uint16_t dmin[16];
  std::uint8_t scales[12][16];  // byte i of every row's `scales`
  std::uint8_t qs[8][4][64];
};
static_assert(sizeof(PackedQ4Kx16) == 16 * sizeof(BlockQ4_K));

inline constexpr std::int64_t kPackedRows = 16;

// Rows 0 .. rows - 1 of a Q4_K matrix of k values per row (stored rows lda bytes apart) into the
// packed layout at dst, which takes as many bytes as the stored rows laid end to end.
void pack_q4_k_x16(const std::uint8_t* src, std::size_t lda, std::int64_t rows, std::int64_t k, std::uint8_t* dst);

struct MatmulArgs {
  std::int64_t k;
  std::int64_t m;
  std::int64_t n;
  const std::uint8_t* a;
  std::size_t lda;  // bytes between weight rows
  const std::uint8_t* b;
  std::size_t ldb;  // bytes between prepared activation columns
  float* c;
  std::size_t ldc;  // bytes between output columns (rows are contiguous)
  std::uint8_t* scratch;
  // The whole product has one activation column. Kernels may then stream each weight row with
  // several accumulators; the choice depends only on the product's shape, never on the split.
  bool single_column;
  // Weight rows and activation columns of the whole product (a block may hold fewer): kernels
  // choose their method from these, never from m or n.
  std::int64_t rows;
  std::int64_t columns;
};

using MatmulFn = void (*)(const MatmulArgs& args);

enum class ActForm : std::uint8_t { F32, Q8, Q8K };

struct TypeKernels {
  MatmulFn matmul = nullptr;
  ActForm act = ActForm::F32;
  std::size_t (*scratch_bytes)(std::int64_t rows, std::int64_t k) = nullptr;
};

struct KernelTable {
  Isa isa;
  TypeKernels f32;
  TypeKernels f16;
  TypeKernels bf16;
  TypeKernels q8_0;
  TypeKernels q4_k;
  TypeKernels q6_k;
  // Products against Q4_K matrices in the packed layout, where this set has a kernel for it
  // (matmul nullptr otherwise: matrices are then kept as stored).
  TypeKernels q4_k_x16;
  void (*f16_to_f32)(const std::uint16_t* src, float* dst, std::int64_t n);
  void (*f32_to_f16)(const float* src, std::uint16_t* dst, std::int64_t n);
  // Contiguous rows of the GELU (tanh form) and the ELU (fast_math_impl.hpp).
  void (*gelu_row)(const float* x, float* out, std::int64_t n);
  void (*elu_row)(const float* x, float* out, std::int64_t n);
  // quantize_act_q8 and quantize_act_q8k, or versions of them that give the same integers and
  // scales.
  void (*quantize_q8)(const float* x, void* dst, std::int64_t k);
  void (*quantize_q8k)(const float* x, void* dst, std::int64_t k);
  // out[0 .. m) += x(t) * w(t)[0 .. m) for t = 0 .. count - 1 in that order, where x(t) is the
  // float at x + t * x_stride and w(t) the float row at w + t * w_stride (a weight with
  // contiguous columns, such as attention's values).
  void (*add_scaled_rows)(float* out, const std::uint8_t* w, std::size_t w_stride, const std::uint8_t* x,
                          std::size_t x_stride, std::int64_t count, std::int64_t m);

  // The kernels for weights of type t, in the packed layout when `packed`; nullptr when this set
  // has none.
  [[nodiscard]] const TypeKernels* for_type(DType t, bool packed = false) const;
};

// The table of an instruction set, resolved first (resolve_isa).
[[nodiscard]] const KernelTable& kernel_table(Isa isa);
[[nodiscard]] const KernelTable& scalar_kernel_table();
[[nodiscard]] const KernelTable& avx2_kernel_table();
[[nodiscard]] const KernelTable& avx512_kernel_table();

// Bytes of one prepared activation column of k values.
[[nodiscard]] std::size_t act_bytes(ActForm form, std::int64_t k);
// Rounds one column of k values (k a multiple of 32 or 256) into ActQ8 or ActQ8K blocks.
void quantize_act_q8(const float* x, void* dst, std::int64_t k);
void quantize_act_q8k(const float* x, void* dst, std::int64_t k);

void unpack_q4k(const BlockQ4_K& blk, UnpackedQ4K& out);
void unpack_q6k(const BlockQ6_K& blk, UnpackedQ6K& out);

}  // namespace qv::voice_native_sys
