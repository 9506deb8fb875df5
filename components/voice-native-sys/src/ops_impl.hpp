// qv/voice_native_sys/ops_impl.hpp - helpers shared by the graph builders and the kernels:
// operation parameters stored in Tensor::params.
#pragma once

#include <bit>
#include <cstdint>

#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {

inline void set_param_i(Tensor& t, int i, std::int32_t v) { t.params[static_cast<std::size_t>(i)] = v; }
inline void set_param_f(Tensor& t, int i, float v) { t.params[static_cast<std::size_t>(i)] = std::bit_cast<std::int32_t>(v); }
[[nodiscard]] inline std::int32_t param_i(const Tensor& t, int i) { return t.params[static_cast<std::size_t>(i)]; }
[[nodiscard]] inline float param_f(const Tensor& t, int i) { return std::bit_cast<float>(t.params[static_cast<std::size_t>(i)]); }

// Ops that only describe a different view of their source's storage.
[[nodiscard]] inline bool is_view_op(Op op) {
  return op == Op::View || op == Op::Reshape || op == Op::Permute || op == Op::Transpose;
}

[[nodiscard]] inline bool is_float_type(DType t) { return t == DType::F32 || t == DType::F16 || t == DType::BF16; }

}  // namespace qv::voice_native_sys
