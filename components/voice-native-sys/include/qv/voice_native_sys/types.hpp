// qv/voice_native_sys/types.hpp - the numeric element types of the tensor runtime.
//
// Each type has a traits record (name, block geometry, dequantiser, reference quantiser). The
// enum values are the type ids of GGUF files and are only ever appended. The block structs are
// the byte layouts found in those files (little-endian, packed, no padding).
// Lives on: any thread (immutable tables and pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::voice_native_sys {

enum class DType : std::uint32_t {
  F32 = 0,
  F16 = 1,
  Q8_0 = 8,
  Q4_K = 12,
  Q6_K = 14,
  I32 = 26,   // graph inputs only (positions, row indices); model files may not hold them
  I64 = 27,
  BF16 = 30,
};

struct TypeTraits {
  std::string_view name;    // "f32", "f16", "q8_0", "q4_K", "q6_K", "bf16"
  std::int64_t block_size;  // values per block (1 for the plain float types)
  std::size_t block_bytes;  // bytes per block
  bool quantized;
  // Dequantises n values; n is a multiple of block_size.
  void (*to_float)(const void* src, float* dst, std::int64_t n);
  // Reference quantiser (round to nearest, per-block scales); n is a multiple of block_size.
  void (*from_float)(const float* src, void* dst, std::int64_t n);
};

// The traits of a type, or nullptr for a value outside the enum.
[[nodiscard]] const TypeTraits* type_traits(DType t);
// The traits of a raw GGUF type id, or nullptr when the runtime does not know it.
[[nodiscard]] const TypeTraits* type_traits_by_id(std::uint32_t id);
// Bytes taken by n values of type t; n is a multiple of the block size. 0 for an unknown type.
[[nodiscard]] std::size_t row_bytes(DType t, std::int64_t n);

// IEEE half and bfloat16 conversions. Narrowing rounds to nearest, ties to even; NaN stays NaN.
[[nodiscard]] float fp16_to_fp32(std::uint16_t h);
[[nodiscard]] std::uint16_t fp32_to_fp16(float f);
[[nodiscard]] float bf16_to_fp32(std::uint16_t h);
[[nodiscard]] std::uint16_t fp32_to_bf16(float f);

inline constexpr std::int64_t kQk8_0 = 32;
inline constexpr std::int64_t kQkK = 256;

// 32 values: value[i] = d * qs[i], d an fp16 scale.
struct BlockQ8_0 {
  std::uint16_t d;
  std::int8_t qs[32];
};

// 256 values in 8 sub-blocks of 32. Sub-block j has a 6-bit scale sc[j] and a 6-bit min m[j]
// packed in `scales`: for j < 4, sc = scales[j] & 63 and m = scales[j + 4] & 63; for j >= 4,
// sc = (scales[j + 4] & 15) | ((scales[j - 4] >> 6) << 4) and
// m = (scales[j + 4] >> 4) | ((scales[j] >> 6) << 4). Values come from 4-bit quants: each run of
// 32 bytes of qs holds two sub-blocks, the low nibbles the first and the high nibbles the second.
// value = d * sc * q - dmin * m, with d and dmin fp16.
struct BlockQ4_K {
  std::uint16_t d;
  std::uint16_t dmin;
  std::uint8_t scales[12];
  std::uint8_t qs[128];
};

// 256 values in 16 sub-blocks of 16, in two halves of 128. In half h, value l + 32 * k
// (l < 32, k < 4) takes its low 4 bits from ql[64 h + l + 32 (k & 1)] (low nibble for k < 2,
// high nibble otherwise) and its high 2 bits from bits 2k..2k+1 of qh[32 h + l].
// value = d * scales[index / 16] * (q - 32), with d fp16.
struct BlockQ6_K {
  std::uint8_t ql[128];
  std::uint8_t qh[64];
  std::int8_t scales[16];
  std::uint16_t d;
};

static_assert(sizeof(BlockQ8_0) == 34);
static_assert(sizeof(BlockQ4_K) == 144);
static_assert(sizeof(BlockQ6_K) == 210);

}  // namespace qv::voice_native_sys
