// qv/voice_native_sys/elements_impl.hpp - element addressing and float conversion for the
// row kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {

struct RowIndex {
  std::int64_t i1;
  std::int64_t i2;
  std::int64_t i3;
};

// Row r of a tensor with extents ne (row-major over dimensions 1..3).
[[nodiscard]] inline RowIndex row_index(const Tensor& t, std::int64_t r) {
  return {r % t.ne[1], (r / t.ne[1]) % t.ne[2], r / (t.ne[1] * t.ne[2])};
}

[[nodiscard]] inline std::uint8_t* row_ptr(const Tensor& t, std::int64_t i1, std::int64_t i2, std::int64_t i3) {
  return static_cast<std::uint8_t*>(t.data) + static_cast<std::size_t>(i1) * t.nb[1] +
         static_cast<std::size_t>(i2) * t.nb[2] + static_cast<std::size_t>(i3) * t.nb[3];
}

// The row of t that broadcasting maps row (i1, i2, i3) of a larger tensor to.
[[nodiscard]] inline std::uint8_t* broadcast_row(const Tensor& t, const RowIndex& r) {
  return row_ptr(t, r.i1 % t.ne[1], r.i2 % t.ne[2], r.i3 % t.ne[3]);
}

[[nodiscard]] inline float load_f32(const std::uint8_t* p) {
  float v = 0.0f;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_f32(std::uint8_t* p, float v) { std::memcpy(p, &v, sizeof v); }

// Plain float types only (F32, F16, BF16).
[[nodiscard]] inline float load_float(DType type, const std::uint8_t* p) {
  if (type == DType::F32) return load_f32(p);
  std::uint16_t h = 0;
  std::memcpy(&h, p, sizeof h);
  return type == DType::F16 ? fp16_to_fp32(h) : bf16_to_fp32(h);
}

inline void store_float(DType type, std::uint8_t* p, float v) {
  if (type == DType::F32) {
    store_f32(p, v);
    return;
  }
  const std::uint16_t h = type == DType::F16 ? fp32_to_fp16(v) : fp32_to_bf16(v);
  std::memcpy(p, &h, sizeof h);
}

[[nodiscard]] inline std::int64_t load_index(DType type, const std::uint8_t* p) {
  if (type == kDTypeI64) {
    std::int64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  std::int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace qv::voice_native_sys
