// qv/voice_native_sys/context.cpp - the arena of tensor descriptions.
#include "qv/voice_native_sys/context.hpp"

#include <fmt/format.h>

#include <utility>

#include "log_impl.hpp"

namespace qv::voice_native_sys {

// Hands out tensor descriptions from a capped arena and works out their extents and byte strides;
// no element memory is allocated here. The constructors of plain tensors and views check their
// arguments first and then draw a slot from make(). A refusal goes through fail(), which logs it
// and yields null, so callers can test the pointer at once or look at the recorded error later.
Context::Context(const ContextParams& params) : max_tensors_(params.max_tensors) {}

Tensor* Context::fail(std::string message) {
  // Logged before the move below empties the message.
  log_message(LogLevel::Error, "tensor graph: {}", message);
  // Keeps the first error only, since later ones are often its consequences.
  if (error_.empty()) error_ = std::move(message);
  return nullptr;
}

Tensor* Context::make() {
  if (tensors_.size() >= max_tensors_) {
    return fail(fmt::format("context full ({} tensors)", max_tensors_));
  }
  return &tensors_.emplace_back();
}

// `ne` must hold `dims` values; missing dimensions become 1 and a zero extent is accepted. The
// checks precede make(), so a refused shape uses up no slot.
Tensor* Context::new_tensor(DType type, int dims, const std::int64_t* ne) {
  if (!is_tensor_type(type)) return fail(fmt::format("unknown tensor type {}", static_cast<unsigned>(type)));
  if (dims < 1 || dims > kMaxDims) return fail(fmt::format("tensor of {} dimensions", dims));
  std::array<std::int64_t, kMaxDims> shape{1, 1, 1, 1};
  for (int i = 0; i < dims; ++i) {
    if (ne[i] < 0) return fail(fmt::format("negative extent {} in dimension {}", ne[i], i));
    shape[i] = ne[i];
  }
  if (shape[0] % type_block_size(type) != 0) {
    return fail(fmt::format("row of {} values is not a whole number of {} blocks", shape[0], tensor_type_name(type)));
  }
  Tensor* t = make();
  if (t == nullptr) return nullptr;
  t->type = type;
  t->ne = shape;
  t->nb[0] = type_block_bytes(type);
  t->nb[1] = type_row_bytes(type, shape[0]);
  // Packed strides: F32 of 2 x 3 gets nb = 4, 8, 24, 24.
  for (int i = 2; i < kMaxDims; ++i) t->nb[i] = t->nb[i - 1] * static_cast<std::size_t>(shape[i - 1]);
  return t;
}

Tensor* Context::new_tensor_1d(DType type, std::int64_t ne0) {
  const std::int64_t ne[] = {ne0};
  return new_tensor(type, 1, ne);
}

Tensor* Context::new_tensor_2d(DType type, std::int64_t ne0, std::int64_t ne1) {
  const std::int64_t ne[] = {ne0, ne1};
  return new_tensor(type, 2, ne);
}

Tensor* Context::new_tensor_3d(DType type, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2) {
  const std::int64_t ne[] = {ne0, ne1, ne2};
  return new_tensor(type, 3, ne);
}

Tensor* Context::new_tensor_4d(DType type, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3) {
  const std::int64_t ne[] = {ne0, ne1, ne2, ne3};
  return new_tensor(type, 4, ne);
}

// Takes over type and extents only; strides come out packed even if `like` is a strided view.
Tensor* Context::new_tensor_like(const Tensor& like) { return new_tensor(like.type, kMaxDims, like.ne.data()); }

Tensor* Context::new_view(Tensor& src, DType type, const std::array<std::int64_t, kMaxDims>& ne,
                          const std::array<std::size_t, kMaxDims>& nb, std::size_t offset) {
  // A view of a view is tied to the underlying tensor, so chains stay one level deep: offset 16
  // inside a view at 64 is stored as 80.
  Tensor* root = src.view_src != nullptr ? src.view_src : &src;
  const std::size_t offs = src.view_offs + offset;
  Tensor probe;
  probe.type = type;
  probe.ne = ne;
  probe.nb = nb;
  for (int i = 0; i < kMaxDims; ++i) {
    if (ne[i] < 0) return fail(fmt::format("view with negative extent {}", ne[i]));
  }
  if (offs + n_bytes(probe) > n_bytes(*root)) {
    return fail(fmt::format("view of {} bytes at offset {} passes the {} bytes of '{}'", n_bytes(probe), offs,
                            n_bytes(*root), tensor_name(*root)));
  }
  Tensor* t = make();
  if (t == nullptr) return nullptr;
  t->type = type;
  t->ne = ne;
  t->nb = nb;
  t->view_src = root;
  t->view_offs = offs;
  t->buffer = root->buffer;
  // With no data on the root yet, the view's pointer stays unset; view_src and view_offs still say
  // where it belongs.
  if (root->data != nullptr) t->data = static_cast<char*>(root->data) + offs;
  return t;
}

// Invalidates the tensor pointers handed out so far.
void Context::reset() {
  tensors_.clear();
  error_.clear();
}

// A linear scan in creation order: the earliest of several equal names wins, and null means no
// match.
Tensor* Context::find(std::string_view name) {
  for (Tensor& t : tensors_) {
    if (tensor_name(t) == name) return &t;
  }
  return nullptr;
}

}  // namespace qv::voice_native_sys
