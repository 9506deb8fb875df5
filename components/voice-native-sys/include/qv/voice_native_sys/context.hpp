// qv/voice_native_sys/context.hpp - an arena of tensor descriptions.
//
// A Context creates tensors (descriptions only: data comes from Backend::alloc_ctx_tensors or
// the GraphAllocator) and keeps them until reset() or destruction. Graph builders (ops.hpp) never
// fail loudly: a bad shape or a full arena records the first error here and returns null, and
// every builder given a null input returns null, so a graph is checked once, when it is
// allocated or computed.
// Lives on: one thread at a time; not thread-safe.
// Errors: ok() false and error() the first message, also logged at LogLevel::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {

struct ContextParams {
  std::size_t max_tensors = 16384;  // descriptions this arena holds before new tensors fail
};

class Context {
 public:
  explicit Context(const ContextParams& params = {});
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // A new contiguous tensor; null on an unknown type, a negative extent, a first extent that is
  // not a multiple of the block size, or a full arena.
  Tensor* new_tensor(DType type, int dims, const std::int64_t* ne);
  Tensor* new_tensor_1d(DType type, std::int64_t ne0);
  Tensor* new_tensor_2d(DType type, std::int64_t ne0, std::int64_t ne1);
  Tensor* new_tensor_3d(DType type, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2);
  Tensor* new_tensor_4d(DType type, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3);
  // A description that takes `like`'s type and shape with fresh contiguous strides.
  Tensor* new_tensor_like(const Tensor& like);
  // A view sharing `src`'s storage from byte offset `offset` on (offset added to src's own view
  // offset); shape and strides are the caller's. Null when the view reaches past src's extent.
  Tensor* new_view(Tensor& src, DType type, const std::array<std::int64_t, kMaxDims>& ne,
                   const std::array<std::size_t, kMaxDims>& nb, std::size_t offset);

  // Forgets every tensor and the error; pointers handed out before become invalid.
  void reset();

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  // Records the first failure (later ones are logged only) and returns null for convenience.
  Tensor* fail(std::string message);

  [[nodiscard]] std::size_t size() const { return tensors_.size(); }
  [[nodiscard]] std::size_t capacity() const { return max_tensors_; }
  [[nodiscard]] Tensor& at(std::size_t i) { return tensors_[i]; }
  // The first tensor with that name, or null.
  [[nodiscard]] Tensor* find(std::string_view name);

 private:
  Tensor* make();

  std::size_t max_tensors_;
  std::deque<Tensor> tensors_;
  std::string error_;
};

}  // namespace qv::voice_native_sys
