// qv/voice_native_sys/kernels/layout.cpp - copies with conversion, joins, repeats, padding and
// row lookups and scatters. Rows of the written tensor are split across threads.
#include <algorithm>
#include <cstring>

#include "compute_impl.hpp"
#include "elements_impl.hpp"
#include "kernels_impl.hpp"
#include "log_impl.hpp"
#include "ops_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Converts n values of row src (element stride ss) into row dst (element stride ds).
void convert_row(const ComputeParams& p, DType st, const std::uint8_t* src, std::size_t ss, DType dt,
                 std::uint8_t* dst, std::size_t ds, std::int64_t n) {
  // Block sizes serve as element sizes here, which holds only for types with one value per block;
  // callers must pass such types.
  const std::size_t se = type_block_bytes(st);
  const std::size_t de = type_block_bytes(dt);
  // The block copy and the two half-precision kernels take no stride, so they can run only when
  // both rows are packed.
  if (ss == se && ds == de) {
    if (st == dt) {
      std::memcpy(dst, src, static_cast<std::size_t>(n) * se);
      return;
    }
    if (st == DType::F16 && dt == DType::F32) {
      p.kernels->f16_to_f32(reinterpret_cast<const std::uint16_t*>(src), reinterpret_cast<float*>(dst), n);
      return;
    }
    if (st == DType::F32 && dt == DType::F16) {
      p.kernels->f32_to_f16(reinterpret_cast<const float*>(src), reinterpret_cast<std::uint16_t*>(dst), n);
      return;
    }
  }
  // Strided rows and the remaining type pairs pass through float one value at a time.
  for (std::int64_t i = 0; i < n; ++i) {
    store_float(dt, dst + static_cast<std::size_t>(i) * ds, load_float(st, src + static_cast<std::size_t>(i) * ss));
  }
}

// n elements of es bytes from src (element stride ss) to the contiguous dst; one block copy
// when the source is contiguous too.
void copy_elements(std::uint8_t* dst, const std::uint8_t* src, std::size_t ss, std::size_t es, std::int64_t n) {
  // Bytes move without conversion, so both sides must have the same element type.
  if (ss == es) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * es);
    return;
  }
  for (std::int64_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<std::size_t>(i) * es, src + static_cast<std::size_t>(i) * ss, es);
}

// Address of the element at position flat, counted with dimension 0 running fastest. For ne = {4,
// 3, 2, 1}, flat 17 gives i0 = 17 % 4 = 1, i1 = 4 % 3 = 1, i2 = 1 and i3 = 0. The last index is
// not wrapped, so flat must stay below the element count.
std::uint8_t* element_ptr(const Tensor& t, std::int64_t flat) {
  const std::int64_t i0 = flat % t.ne[0];
  const std::int64_t i1 = (flat / t.ne[0]) % t.ne[1];
  const std::int64_t i2 = (flat / (t.ne[0] * t.ne[1])) % t.ne[2];
  const std::int64_t i3 = flat / (t.ne[0] * t.ne[1] * t.ne[2]);
  return row_ptr(t, i1, i2, i3) + static_cast<std::size_t>(i0) * t.nb[0];
}

}  // namespace

// Work is split over the rows of the source, not of the result. When the shapes differ the copy
// also reshapes: elements keep their flat order, so both tensors need the same element count, and
// each source element has its own target, whichever thread writes it.
void forward_copy(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  p.each(n_rows(a), [&](std::int64_t first, std::int64_t last) {
    if (same_shape(a, node)) {
      for (std::int64_t r = first; r < last; ++r) {
        const RowIndex ri = row_index(a, r);
        convert_row(p, a.type, row_ptr(a, ri.i1, ri.i2, ri.i3), a.nb[0], node.type, row_ptr(node, ri.i1, ri.i2, ri.i3),
                    node.nb[0], a.ne[0]);
      }
      return;
    }
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(a, r);
      const std::uint8_t* src = row_ptr(a, ri.i1, ri.i2, ri.i3);
      for (std::int64_t i = 0; i < a.ne[0]; ++i) {
        const float v = load_float(a.type, src + static_cast<std::size_t>(i) * a.nb[0]);
        // Row ends of the two tensors need not coincide, so the target is worked out per element.
        // With source rows of 6 and result rows of 4, r = 1 and i = 2 give flat 8, the start of
        // result row 2.
        store_float(node.type, element_ptr(node, r * a.ne[0] + i), v);
      }
    }
  });
}

// Along dimension 0 each result row is a's row followed by b's; along the others each result row
// comes whole from one source. Bytes are copied as they are, so a, b and the result must share one
// type.
void forward_concat(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  const int dim = param_i(node, 0);
  const std::size_t es = type_block_bytes(node.type);
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      std::uint8_t* out = row_ptr(node, ri.i1, ri.i2, ri.i3);
      // Slot 0 is only a filler that lets dim index the array directly.
      std::int64_t idx[kMaxDims] = {0, ri.i1, ri.i2, ri.i3};
      if (dim == 0) {
        copy_elements(out, row_ptr(a, ri.i1, ri.i2, ri.i3), a.nb[0], es, a.ne[0]);
        copy_elements(out + static_cast<std::size_t>(a.ne[0]) * es, row_ptr(b, ri.i1, ri.i2, ri.i3), b.nb[0], es, b.ne[0]);
        continue;
      }
      const bool from_a = idx[dim] < a.ne[static_cast<std::size_t>(dim)];
      // Past a's extent the index is rebased to b: with a.ne[1] = 3 and dim = 1, result row 4 is
      // row 1 of b.
      if (!from_a) idx[dim] -= a.ne[static_cast<std::size_t>(dim)];
      const Tensor& s = from_a ? a : b;
      copy_elements(out, row_ptr(s, idx[1], idx[2], idx[3]), s.nb[0], es, s.ne[0]);
    }
  });
}

void forward_repeat(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const std::size_t es = type_block_bytes(node.type);
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* src = broadcast_row(a, ri);
      std::uint8_t* out = row_ptr(node, ri.i1, ri.i2, ri.i3);
      for (std::int64_t i = 0; i < node.ne[0]; ++i) {
        // The modulo restarts the source row: a row of 3 repeated into 6 reads 0, 1, 2, 0, 1, 2.
        std::memcpy(out + static_cast<std::size_t>(i) * es, src + static_cast<std::size_t>(i % a.ne[0]) * a.nb[0], es);
      }
    }
  });
}

// Pads dimension 0 only, with F32 values on both sides. The right padding is what remains, so left
// + a.ne[0] must not exceed node.ne[0]: left = 2 and 3 values in a row of 6 leave one zero at the
// end.
void forward_pad(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const std::int64_t left = param_i(node, 0);
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* src = row_ptr(a, ri.i1, ri.i2, ri.i3);
      auto* out = reinterpret_cast<float*>(row_ptr(node, ri.i1, ri.i2, ri.i3));
      std::fill(out, out + node.ne[0], 0.0f);
      for (std::int64_t i = 0; i < a.ne[0]; ++i) out[left + i] = load_f32(src + static_cast<std::size_t>(i) * a.nb[0]);
    }
  });
}

void forward_get_rows(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& rows = *node.src[1];
  const std::int64_t k = a.ne[0];
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      // The index tensor has one dimension less than the result: the result's i1 runs along its
      // dimension 0, and i2 and i3 select its row. Each i2, i3 slice therefore has its own list of
      // indices.
      const std::int64_t idx = load_index(rows.type, row_ptr(rows, ri.i2, ri.i3, 0) + static_cast<std::size_t>(ri.i1) * rows.nb[0]);
      auto* out = reinterpret_cast<float*>(row_ptr(node, ri.i1, ri.i2, ri.i3));
      // This test must come before row_ptr, which would otherwise form an address outside a. A bad
      // index yields a row of zeros and marks the run as failed, while the remaining rows are
      // still processed.
      if (idx < 0 || idx >= a.ne[1]) {
        log_message(LogLevel::Error, "get_rows: row {} of '{}' outside 0..{}", idx, tensor_name(a), a.ne[1] - 1);
        std::fill(out, out + k, 0.0f);
        p.fail();
        continue;
      }
      const std::uint8_t* src = row_ptr(a, idx, ri.i2, ri.i3);
      // Types with one value per block may be strided. Others can be decoded only by whole blocks,
      // so to_float gets the row without a stride and the row must be packed.
      if (type_block_size(a.type) == 1) {
        convert_row(p, a.type, src, a.nb[0], DType::F32, reinterpret_cast<std::uint8_t*>(out), sizeof(float), k);
      } else {
        type_traits(a.type)->to_float(src, out, k);
      }
    }
  });
}

// Only the selected rows are written, and nothing is copied from src[0], which supplies just the
// type, the row limit and the name. The node's memory must therefore already hold the other rows.
// Since threads split the rows of values, the indices within a slice must differ for each target
// row to have a single writer.
void forward_set_rows(const ComputeParams& p, Tensor& node) {
  const Tensor& dst = *node.src[0];
  const Tensor& values = *node.src[1];
  const Tensor& rows = *node.src[2];
  p.each(n_rows(values), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(values, r);
      const std::int64_t idx = load_index(rows.type, row_ptr(rows, ri.i2, ri.i3, 0) + static_cast<std::size_t>(ri.i1) * rows.nb[0]);
      // A bad index has no target row, so its values are dropped and the run is marked as failed.
      if (idx < 0 || idx >= dst.ne[1]) {
        log_message(LogLevel::Error, "set_rows: row {} of '{}' outside 0..{}", idx, tensor_name(dst), dst.ne[1] - 1);
        p.fail();
        continue;
      }
      // Values are read as F32 and stored in dst's type with node's stride, so node must have that
      // same type.
      convert_row(p, DType::F32, row_ptr(values, ri.i1, ri.i2, ri.i3), values.nb[0], dst.type,
                  row_ptr(node, idx, ri.i2, ri.i3), node.nb[0], values.ne[0]);
    }
  });
}

}  // namespace qv::voice_native_sys
