// qv/voice_native_sys/tensor.hpp - tensor descriptions: element type, shape, strides and the
// operation that produces a tensor.
//
// A tensor has one to four dimensions. ne[0] is the innermost, contiguous one ("a row"); nb[i] is
// the byte stride of dimension i, so element (i0, i1, i2, i3) of a plain-type tensor sits at
// data + i0*nb[0] + i1*nb[1] + i2*nb[2] + i3*nb[3]. Block types (Q8_0, Q4_K, Q6_K) store whole
// blocks along ne[0] and nb[0] is the block size in bytes. [dim, T] means T rows of dim values.
// A tensor made by an operation records the operation, its parameters and its sources; a view
// shares the storage of `view_src` from byte `view_offs` on. Tensors are created by a Context
// (context.hpp); their data comes from a backend buffer (backend.hpp) or the graph allocator.
// Lives on: the thread that owns its Context. Data is written only by tensor_set and by computing
// a graph.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qv/voice_native_sys/types.hpp"

namespace qv::voice_native_sys {

class Buffer;

inline constexpr int kMaxDims = 4;
inline constexpr int kMaxSrc = 3;
inline constexpr int kMaxOpParams = 8;
inline constexpr std::size_t kMaxName = 64;

// Integer element types of graph inputs (positions, row indices), numbered as in GGUF files.
inline constexpr DType kDTypeI32 = DType::I32;
inline constexpr DType kDTypeI64 = DType::I64;

// Values are only ever appended.
enum class Op : std::uint8_t {
  None,  // a leaf: weights, caches, inputs
  View,
  Reshape,
  Permute,
  Transpose,
  Cont,
  Cpy,
  MulMat,
  GetRows,
  SetRows,
  Norm,
  Add,
  Sub,
  Mul,
  Div,
  Scale,
  ScaleBias,
  Clamp,
  Silu,
  Gelu,
  Elu,
  Sqr,
  Sqrt,
  Sin,
  Cos,
  Mean,
  SumRows,
  Rope,
  SoftMax,
  Concat,
  Repeat,
  Pad,
  Conv1d,
  Col2im1d,
};

inline constexpr std::uint32_t kFlagInput = 1u;   // filled by the caller before compute
inline constexpr std::uint32_t kFlagOutput = 2u;  // read back after compute; never reused
// A weight matrix in a layout of the backend's own (Backend::matrix_set): fit only as the first
// source of mul_mat.
inline constexpr std::uint32_t kFlagPacked = 4u;

struct Tensor {
  DType type = DType::F32;
  std::array<std::int64_t, kMaxDims> ne{1, 1, 1, 1};
  std::array<std::size_t, kMaxDims> nb{};
  Op op = Op::None;
  std::array<std::int32_t, kMaxOpParams> params{};  // integers, or floats stored bit for bit
  std::array<Tensor*, kMaxSrc> src{};
  Tensor* view_src = nullptr;  // always the storage owner, never a view itself
  std::size_t view_offs = 0;
  void* data = nullptr;
  Buffer* buffer = nullptr;  // the buffer holding data, when a backend buffer does
  std::uint32_t flags = 0;
  std::array<char, kMaxName> name{};
};

// True for the types a tensor may have (types.hpp's and the two integer types).
[[nodiscard]] bool is_tensor_type(DType t);
// "f32", "q4_K", ..., "i32", "i64"; "?" for anything else.
[[nodiscard]] std::string_view tensor_type_name(DType t);
// Values per block (1 for plain types) and bytes per block.
[[nodiscard]] std::int64_t type_block_size(DType t);
[[nodiscard]] std::size_t type_block_bytes(DType t);
// Bytes of n contiguous values (n a multiple of the block size); 0 for an unknown type.
[[nodiscard]] std::size_t type_row_bytes(DType t, std::int64_t n);

[[nodiscard]] std::int64_t n_elements(const Tensor& t);
[[nodiscard]] std::int64_t n_rows(const Tensor& t);  // ne[1] * ne[2] * ne[3]
// Bytes from the first to one past the last element (the extent, strides included).
[[nodiscard]] std::size_t n_bytes(const Tensor& t);
// 1 + the index of the highest dimension with more than one element.
[[nodiscard]] int n_dims(const Tensor& t);
// Elements in row-major order with no gaps.
[[nodiscard]] bool is_contiguous(const Tensor& t);
// Each row (ne[0]) is contiguous; rows may be anywhere.
[[nodiscard]] bool rows_contiguous(const Tensor& t);
[[nodiscard]] bool same_shape(const Tensor& a, const Tensor& b);

// Names are cut to kMaxName - 1 bytes.
void set_name(Tensor& t, std::string_view name);
[[nodiscard]] std::string_view tensor_name(const Tensor& t);
void set_input(Tensor& t);
void set_output(Tensor& t);

}  // namespace qv::voice_native_sys
