// qv/voice_native_sys/types.cpp - the type table, scalar half/bfloat16 conversions and the
// plain float types' converters.
//
// The conversions are written with integer arithmetic so they round the same way on every CPU,
// whatever the compiler's floating-point settings.
#include "qv/voice_native_sys/types.hpp"

#include <bit>
#include <cstring>

#include "quants_impl.hpp"

namespace qv::voice_native_sys {

float fp16_to_fp32(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t exp = (h >> 10) & 0x1fu;
  const std::uint32_t mant = h & 0x3ffu;
  if (exp == 0) {
    // Zero or subnormal: mant * 2^-24 is exact in float.
    const float v = static_cast<float>(mant) * 0x1p-24f;
    // The sign is put back as a bit, so 0x8000 becomes -0.0.
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) | sign);
  }
  // A zero mantissa gives infinity, any other a NaN whose payload moves to the top mantissa bits.
  if (exp == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
  // 112 is the difference of the exponent biases, 127 - 15: 0x3c00 has exponent 15, which becomes
  // 127, so the result is 1.0.
  return std::bit_cast<float>(sign | ((exp + 112u) << 23) | (mant << 13));
}

// Rounds to the nearest half, ties to the even mantissa, in both the subnormal and the normal
// branch.
std::uint16_t fp32_to_fp16(float f) {
  std::uint32_t x = std::bit_cast<std::uint32_t>(f);
  const auto sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
  x &= 0x7fffffffu;
  if (x > 0x7f800000u) {
    // NaN: keep the top payload bits and force a quiet NaN so it cannot become infinity.
    return static_cast<std::uint16_t>(sign | 0x7e00u | ((x >> 13) & 0x3ffu));
  }
  // 65520 and above (halfway past the largest half, 65504) round to infinity.
  if (x >= 0x477ff000u) return static_cast<std::uint16_t>(sign | 0x7c00u);
  if (x < 0x38800000u) {
    // Below the smallest normal half: the result is round(|f| * 2^24) as a subnormal mantissa
    // (which may carry into the smallest normal, also the right encoding).
    const std::uint32_t e = x >> 23;
    // The float is mant * 2^(e - 150), so scaling by 2^24 leaves a right shift of 126 - e. For
    // 2^-15, e is 112 and the shift 14: 0x800000 >> 14 = 512, which is 2^-15 in units of 2^-24.
    const std::uint32_t shift = 126u - e;
    // Here |f| is under 2^-25, less than half the smallest subnormal, so only the signed zero
    // remains. Leaving now also keeps the shifts below under 32 and keeps out float subnormals,
    // which have no implicit leading bit.
    if (shift > 24u) return sign;
    const std::uint32_t mant = (x & 0x7fffffu) | 0x800000u;
    std::uint32_t q = mant >> shift;
    const std::uint32_t rem = mant & ((1u << shift) - 1u);
    const std::uint32_t half = 1u << (shift - 1u);
    if (rem > half || (rem == half && (q & 1u))) ++q;
    return static_cast<std::uint16_t>(sign | q);
  }
  // Exponent and mantissa are rebiased as one number, so a mantissa that rounds up past its ten
  // bits carries into the exponent as it should. For 1.0, 0x1fc00 - 0x1c000 = 0x3c00. The check
  // against 0x477ff000 above keeps that carry from reaching infinity.
  std::uint32_t q = (x >> 13) - (112u << 10);
  const std::uint32_t rem = x & 0x1fffu;
  if (rem > 0x1000u || (rem == 0x1000u && (q & 1u))) ++q;
  return static_cast<std::uint16_t>(sign | q);
}

// A bf16 is the upper half of a float's bits, so widening is exact for every value.
float bf16_to_fp32(std::uint16_t h) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(h) << 16);
}

std::uint16_t fp32_to_bf16(float f) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
  // Setting the quiet bit keeps a NaN whose payload sits only in the low 16 bits from turning into
  // infinity. NaNs also have to skip the addition below, which could carry out of their exponent.
  if ((x & 0x7fffffffu) > 0x7f800000u) return static_cast<std::uint16_t>((x >> 16) | 0x40u);
  // Adding the lowest kept bit sends ties to even: 0x3f808000 gives 0x3f80, while 0x3f818000 gives
  // 0x3f82. The largest finite floats carry into 0x7f80, infinity.
  const std::uint32_t rounded = x + 0x7fffu + ((x >> 16) & 1u);
  return static_cast<std::uint16_t>(rounded >> 16);
}

namespace {

// The bits are copied as they are, NaN payloads included, and src needs no float alignment.
void f32_to_float(const void* src, float* dst, std::int64_t n) {
  std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
}

void f32_from_float(const float* src, void* dst, std::int64_t n) {
  std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
}

void f16_to_float(const void* src, float* dst, std::int64_t n) {
  const auto* bytes = static_cast<const unsigned char*>(src);
  for (std::int64_t i = 0; i < n; ++i) {
    std::uint16_t h = 0;
    // Going through memcpy lets the packed halves start at any byte address; the three loops below
    // do the same.
    std::memcpy(&h, bytes + 2 * i, sizeof h);
    dst[i] = fp16_to_fp32(h);
  }
}

void f16_from_float(const float* src, void* dst, std::int64_t n) {
  auto* bytes = static_cast<unsigned char*>(dst);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint16_t h = fp32_to_fp16(src[i]);
    std::memcpy(bytes + 2 * i, &h, sizeof h);
  }
}

void bf16_to_float(const void* src, float* dst, std::int64_t n) {
  const auto* bytes = static_cast<const unsigned char*>(src);
  for (std::int64_t i = 0; i < n; ++i) {
    std::uint16_t h = 0;
    std::memcpy(&h, bytes + 2 * i, sizeof h);
    dst[i] = bf16_to_fp32(h);
  }
}

void bf16_from_float(const float* src, void* dst, std::int64_t n) {
  auto* bytes = static_cast<unsigned char*>(dst);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint16_t h = fp32_to_bf16(src[i]);
    std::memcpy(bytes + 2 * i, &h, sizeof h);
  }
}

// Each row gives the name, the elements per block, the bytes per block, a flag set only for the
// block formats, and the converters to and from float. The plain floats are blocks of one element.
constexpr TypeTraits kF32{"f32", 1, 4, false, f32_to_float, f32_from_float};
constexpr TypeTraits kF16{"f16", 1, 2, false, f16_to_float, f16_from_float};
constexpr TypeTraits kBF16{"bf16", 1, 2, false, bf16_to_float, bf16_from_float};
// The byte sizes come from the block structs, so a change to a struct's layout changes every size
// computed from this table.
constexpr TypeTraits kQ8_0{"q8_0", kQk8_0, sizeof(BlockQ8_0), true, dequantize_q8_0, quantize_q8_0};
constexpr TypeTraits kQ4_K{"q4_K", kQkK, sizeof(BlockQ4_K), true, dequantize_q4_k, quantize_q4_k};
constexpr TypeTraits kQ6_K{"q6_K", kQkK, sizeof(BlockQ6_K), true, dequantize_q6_k, quantize_q6_k};

}  // namespace

const TypeTraits* type_traits(DType t) { return type_traits_by_id(static_cast<std::uint32_t>(t)); }

// Takes a raw number, so an id that names no listed type can be looked up and gives null. The
// entries are constants that last as long as the program, so the pointer can be kept.
const TypeTraits* type_traits_by_id(std::uint32_t id) {
  switch (id) {
    case static_cast<std::uint32_t>(DType::F32): return &kF32;
    case static_cast<std::uint32_t>(DType::F16): return &kF16;
    case static_cast<std::uint32_t>(DType::Q8_0): return &kQ8_0;
    case static_cast<std::uint32_t>(DType::Q4_K): return &kQ4_K;
    case static_cast<std::uint32_t>(DType::Q6_K): return &kQ6_K;
    case static_cast<std::uint32_t>(DType::BF16): return &kBF16;
    default: return nullptr;
  }
}

// Integer types give 0 here, unlike in type_row_bytes: 10 values of i32 are 0 bytes here and 40
// there. n should be a multiple of the block size, as a partial block is dropped.
std::size_t row_bytes(DType t, std::int64_t n) {
  const TypeTraits* tt = type_traits(t);
  if (tt == nullptr) return 0;
  return static_cast<std::size_t>(n / tt->block_size) * tt->block_bytes;
}

}  // namespace qv::voice_native_sys
