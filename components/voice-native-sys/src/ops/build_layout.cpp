// qv/voice_native_sys/ops/build_layout.cpp - builders of views, reshapes, permutations and copies.
#include <fmt/format.h>

#include "ops_impl.hpp"
#include "qv/voice_native_sys/ops.hpp"

namespace qv::voice_native_sys {
namespace {

using Shape = std::array<std::int64_t, kMaxDims>;
using Strides = std::array<std::size_t, kMaxDims>;

// Last step of the view builders: src[0] links the node to its source, while the data stays in the
// source's storage. The caller must have ruled out a null a, as it is dereferenced at once.
Tensor* make_view(Context& ctx, Tensor* a, Op op, const Shape& ne, const Strides& nb, std::size_t offset) {
  Tensor* t = ctx.new_view(*a, a->type, ne, nb, offset);
  if (t == nullptr) return nullptr;
  t->op = op;
  t->src[0] = a;
  return t;
}

// Byte strides of a packed tensor. Row bytes come from type_row_bytes rather than nb[0] * ne[0],
// because nb[0] is the size of a block, which may hold several values. F32 [8, 4, 2, 1] gives 4,
// 32, 128, 256.
Strides contiguous_strides(DType type, const Shape& ne) {
  Strides nb{};
  nb[0] = type_block_bytes(type);
  nb[1] = type_row_bytes(type, ne[0]);
  for (int i = 2; i < kMaxDims; ++i) nb[i] = nb[i - 1] * static_cast<std::size_t>(ne[i - 1]);
  return nb;
}

Tensor* reshape_to(Context& ctx, Tensor* a, const Shape& ne) {
  if (a == nullptr) return nullptr;
  // The new strides assume packed data; over a source with gaps or swapped dimensions they would
  // address the wrong elements.
  if (!is_contiguous(*a)) return ctx.fail(fmt::format("reshape of non-contiguous '{}'", tensor_name(*a)));
  if (ne[0] * ne[1] * ne[2] * ne[3] != n_elements(*a)) {
    return ctx.fail(fmt::format("reshape of {} elements to [{}, {}, {}, {}]", n_elements(*a), ne[0], ne[1], ne[2], ne[3]));
  }
  // A row must hold whole blocks: with blocks of 32 values, a row of 64 passes and one of 48 does
  // not.
  if (ne[0] % type_block_size(a->type) != 0) return ctx.fail("reshape splits a quantized block");
  return make_view(ctx, a, Op::Reshape, ne, contiguous_strides(a->type, ne), 0);
}

}  // namespace

Tensor* view_1d(Context& ctx, Tensor* a, std::int64_t ne0, std::size_t offset) {
  if (a == nullptr) return nullptr;
  // The outer dimensions have extent 1, so their strides all equal the length of the one row.
  const std::size_t row = type_row_bytes(a->type, ne0);
  return make_view(ctx, a, Op::View, {ne0, 1, 1, 1}, {a->nb[0], row, row, row}, offset);
}

Tensor* view_2d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::size_t nb1, std::size_t offset) {
  if (a == nullptr) return nullptr;
  // nb1 may be larger than the view's own row, which is how a window into a wider matrix is cut: 4
  // x 3 values from an F32 matrix 10 wide use nb1 = 40, and the plane is 120 bytes.
  const std::size_t plane = nb1 * static_cast<std::size_t>(ne1);
  return make_view(ctx, a, Op::View, {ne0, ne1, 1, 1}, {a->nb[0], nb1, plane, plane}, offset);
}

Tensor* view_3d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::size_t nb1,
                std::size_t nb2, std::size_t offset) {
  if (a == nullptr) return nullptr;
  return make_view(ctx, a, Op::View, {ne0, ne1, ne2, 1}, {a->nb[0], nb1, nb2, nb2 * static_cast<std::size_t>(ne2)},
                   offset);
}

Tensor* view_4d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3,
                std::size_t nb1, std::size_t nb2, std::size_t nb3, std::size_t offset) {
  if (a == nullptr) return nullptr;
  return make_view(ctx, a, Op::View, {ne0, ne1, ne2, ne3}, {a->nb[0], nb1, nb2, nb3}, offset);
}

Tensor* reshape_1d(Context& ctx, Tensor* a, std::int64_t ne0) { return reshape_to(ctx, a, {ne0, 1, 1, 1}); }

Tensor* reshape_2d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1) {
  return reshape_to(ctx, a, {ne0, ne1, 1, 1});
}

Tensor* reshape_3d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2) {
  return reshape_to(ctx, a, {ne0, ne1, ne2, 1});
}

Tensor* reshape_4d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3) {
  return reshape_to(ctx, a, {ne0, ne1, ne2, ne3});
}

// Each argument says where a source dimension goes, not where a result dimension comes from:
// permute(1, 2, 0, 3) turns [5, 7, 2, 1] into [2, 5, 7, 1]. Extents and strides move together, so
// no data is touched.
Tensor* permute(Context& ctx, Tensor* a, int p0, int p1, int p2, int p3) {
  if (a == nullptr) return nullptr;
  const int p[kMaxDims] = {p0, p1, p2, p3};
  bool seen[kMaxDims] = {false, false, false, false};
  for (int v : p) {
    // The range tests must come before seen[v], which they keep inside the array. A repeated
    // target is refused because it would leave another dimension unset.
    if (v < 0 || v >= kMaxDims || seen[v]) return ctx.fail(fmt::format("permute({}, {}, {}, {}) is no permutation", p0, p1, p2, p3));
    seen[v] = true;
  }
  // A block packs neighbouring values of dimension 0, so that dimension has to stay first; the
  // others may still trade places.
  if (type_block_size(a->type) != 1 && p0 != 0) return ctx.fail("permute moves the blocks of a quantized tensor");
  Shape ne{};
  Strides nb{};
  for (int i = 0; i < kMaxDims; ++i) {
    ne[static_cast<std::size_t>(p[i])] = a->ne[static_cast<std::size_t>(i)];
    nb[static_cast<std::size_t>(p[i])] = a->nb[static_cast<std::size_t>(i)];
  }
  Tensor* t = make_view(ctx, a, Op::Permute, ne, nb, 0);
  if (t == nullptr) return nullptr;
  for (int i = 0; i < kMaxDims; ++i) set_param_i(*t, i, p[i]);
  return t;
}

Tensor* transpose(Context& ctx, Tensor* a) {
  // Swaps the first two dimensions and then relabels the node, which keeps the permute order in
  // its params. A quantized tensor fails here, since dimension 0 moves.
  Tensor* t = permute(ctx, a, 1, 0, 2, 3);
  if (t != nullptr) t->op = Op::Transpose;
  return t;
}

Tensor* cont(Context& ctx, Tensor* a) {
  if (a == nullptr) return nullptr;
  if (type_block_size(a->type) != 1) return ctx.fail("cont of a quantized tensor");
  // Asks for a new tensor instead of a view, so unlike a permuted result this one does not share
  // the storage of a.
  Tensor* t = ctx.new_tensor_like(*a);
  if (t == nullptr) return nullptr;
  t->op = Op::Cont;
  t->src[0] = a;
  return t;
}

Tensor* cpy(Context& ctx, Tensor* a, Tensor* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  // Only the element counts must agree, not the shapes: [6, 2] can be copied into [3, 4].
  if (n_elements(*a) != n_elements(*b)) {
    return ctx.fail(fmt::format("cpy of {} elements into {}", n_elements(*a), n_elements(*b)));
  }
  if (!is_float_type(a->type) || !is_float_type(b->type)) {
    return ctx.fail(fmt::format("cpy from {} to {}", tensor_type_name(a->type), tensor_type_name(b->type)));
  }
  // The result is a view of b with its shape and strides. A later node that takes this result as
  // its source is thereby linked to the copy; one that takes b itself is not.
  Tensor* t = ctx.new_view(*b, b->type, b->ne, b->nb, 0);
  if (t == nullptr) return nullptr;
  t->op = Op::Cpy;
  t->src[0] = a;
  t->src[1] = b;
  return t;
}

}  // namespace qv::voice_native_sys
