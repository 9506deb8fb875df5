// qv/voice_native_sys/tensor.cpp - type geometry and shape queries of tensor descriptions.
#include "qv/voice_native_sys/tensor.hpp"

#include <algorithm>
#include <cstring>

namespace qv::voice_native_sys {

// The type table has no entry for the two integer types, so they are accepted here by hand, and
// the size and name queries below handle them apart too.
bool is_tensor_type(DType t) {
  return t == kDTypeI32 || t == kDTypeI64 || type_traits(t) != nullptr;
}

std::string_view tensor_type_name(DType t) {
  if (t == kDTypeI32) return "i32";
  if (t == kDTypeI64) return "i64";
  const TypeTraits* tt = type_traits(t);
  return tt != nullptr ? tt->name : "?";
}

// Integer and unknown types count as blocks of one element, so the result can be used as a divisor
// for them.
std::int64_t type_block_size(DType t) {
  const TypeTraits* tt = type_traits(t);
  return tt != nullptr ? tt->block_size : 1;
}

std::size_t type_block_bytes(DType t) {
  if (t == kDTypeI32) return 4;
  if (t == kDTypeI64) return 8;
  const TypeTraits* tt = type_traits(t);
  return tt != nullptr ? tt->block_bytes : 0;
}

// n should be a whole number of blocks: the division drops a partial block at the end. An unknown
// type gives 0.
std::size_t type_row_bytes(DType t, std::int64_t n) {
  return static_cast<std::size_t>(n / type_block_size(t)) * type_block_bytes(t);
}

std::int64_t n_elements(const Tensor& t) { return t.ne[0] * t.ne[1] * t.ne[2] * t.ne[3]; }

std::int64_t n_rows(const Tensor& t) { return t.ne[1] * t.ne[2] * t.ne[3]; }

// Measures the span from the first byte to the end of the last block through the strides, so gaps
// between rows count. For f32 with ne {3, 2, 1, 1}, nb[0] 4 and nb[1] 16 it is 4 + 2 * 4 + 1 * 16
// = 28, not 24.
std::size_t n_bytes(const Tensor& t) {
  for (int i = 0; i < kMaxDims; ++i) {
    // An empty dimension would make ne - 1 negative below, which turns into a huge unsigned size.
    if (t.ne[i] <= 0) return 0;
  }
  const std::int64_t bs = type_block_size(t.type);
  std::size_t bytes = type_block_bytes(t.type);
  bytes += static_cast<std::size_t>(t.ne[0] / bs - 1) * t.nb[0];
  for (int i = 1; i < kMaxDims; ++i) bytes += static_cast<std::size_t>(t.ne[i] - 1) * t.nb[i];
  return bytes;
}

// Only trailing dimensions of size 1 are dropped: {5, 1, 3, 1} has 3 dimensions.
int n_dims(const Tensor& t) {
  for (int i = kMaxDims - 1; i >= 1; --i) {
    if (t.ne[i] > 1) return i + 1;
  }
  return 1;
}

// The stride of a dimension that holds a single block or a single index is never stepped over, so
// its value is ignored.
bool is_contiguous(const Tensor& t) {
  std::size_t expect = type_block_bytes(t.type);
  if (t.ne[0] != type_block_size(t.type) && t.nb[0] != expect) return false;
  expect = type_row_bytes(t.type, t.ne[0]);
  for (int i = 1; i < kMaxDims; ++i) {
    if (t.ne[i] != 1 && t.nb[i] != expect) return false;
    expect *= static_cast<std::size_t>(t.ne[i]);
  }
  return true;
}

bool rows_contiguous(const Tensor& t) {
  return t.ne[0] == type_block_size(t.type) || t.nb[0] == type_block_bytes(t.type);
}

bool same_shape(const Tensor& a, const Tensor& b) { return a.ne == b.ne; }

void set_name(Tensor& t, std::string_view name) {
  // Longer names are cut to leave room for the terminator, which tensor_name relies on to find the
  // end.
  const std::size_t n = std::min(name.size(), kMaxName - 1);
  std::memcpy(t.name.data(), name.data(), n);
  t.name[n] = '\0';
}

std::string_view tensor_name(const Tensor& t) { return std::string_view(t.name.data()); }

void set_input(Tensor& t) { t.flags |= kFlagInput; }

void set_output(Tensor& t) { t.flags |= kFlagOutput; }

}  // namespace qv::voice_native_sys
