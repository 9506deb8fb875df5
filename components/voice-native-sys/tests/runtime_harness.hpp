// qv/voice_native_sys/runtime_harness.hpp - builds one graph from host data, computes it
// on a real CPU backend and reads the result back; gathers the logical values of any view of
// an input so that references can be written in float64 over plain arrays.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "qv/voice_native_sys/allocator.hpp"
#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/graph.hpp"
#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys::testing {

using Shape = std::array<std::int64_t, 4>;

// A fixed seed gives the same inputs on each run. The C++ standard fixes the output of mt19937 but
// not the algorithm of uniform_real_distribution, so references should be computed from the
// returned values, not stored as constants.
inline std::vector<float> random_values(std::size_t n, std::uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

// Element count over all four extents, so an unused dimension has to be 1. A single 0 makes the
// whole product 0.
inline std::int64_t count(const Shape& ne) { return ne[0] * ne[1] * ne[2] * ne[3]; }

// Tests create leaves first, build operations on `ctx`, then call compute(). Values stay in host
// memory until the graph has been allocated, and they are kept afterwards, so values() can serve
// as the source of a reference.
class Harness {
 public:
  explicit Harness(int threads = 1, Isa isa = Isa::Auto) {
    auto b = Backend::create("CPU", BackendParams{.n_threads = threads, .isa = isa});
    EXPECT_TRUE(b.has_value());
    backend_ = std::move(*b);
    allocator_ = std::make_unique<GraphAllocator>(*backend_);
  }

  // Public because tests build their operations in the same context as the inputs. The entries of
  // leafs_ point at tensors made here, so resetting it would leave them dangling.
  Context ctx{};

  Backend& backend() { return *backend_; }
  GraphAllocator& allocator() { return *allocator_; }

  // A graph input of `type` holding `values` (converted; quantized types through their quantiser).
  Tensor* input(DType type, const Shape& ne, const std::vector<float>& values) {
    Tensor* t = ctx.new_tensor(type, 4, ne.data());
    // Nothing has been recorded at this point, so a refused type or shape leaves leafs_ unchanged.
    if (t == nullptr) return nullptr;
    set_input(*t);
    std::vector<std::uint8_t> bytes(n_bytes(*t));
    const TypeTraits* tt = type_traits(type);
    const std::size_t row = type_row_bytes(type, ne[0]);
    // Conversion goes row by row because quantized blocks never cross a row. For F32 and ne {5, 3,
    // 2, 1} there are 30 / 5 = 6 rows, and row 2 goes from float 10 to byte 40. `values` must hold
    // count(ne) floats and ne[0] must not be 0.
    for (std::int64_t r = 0; r < count(ne) / ne[0]; ++r) {
      tt->from_float(values.data() + r * ne[0], bytes.data() + static_cast<std::size_t>(r) * row, ne[0]);
    }
    leafs_.push_back({t, std::move(bytes)});
    return t;
  }

  // A weight matrix of `type` holding `values`, set through Backend::matrix_set.
  Tensor* matrix(DType type, const Shape& ne, const std::vector<float>& values) {
    Tensor* t = input(type, ne, values);
    // input() has just appended this tensor's leaf, so back() is the right one. Without the null
    // test a refused tensor would flag the leaf before it.
    if (t != nullptr) leafs_.back().matrix = true;
    return t;
  }

  Tensor* f32(const Shape& ne, std::uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    return input(DType::F32, ne, random_values(static_cast<std::size_t>(count(ne)), seed, lo, hi));
  }

  // Copies the integers unconverted, so Int must have the width of `type` and `values` must have
  // exactly as many elements as `ne` describes.
  template <class Int>
  Tensor* ints(DType type, const Shape& ne, const std::vector<Int>& values) {
    Tensor* t = ctx.new_tensor(type, 4, ne.data());
    set_input(*t);
    std::vector<std::uint8_t> bytes(values.size() * sizeof(Int));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    leafs_.push_back({t, std::move(bytes)});
    return t;
  }

  // Logical values (row-major over ne) of an input or of a view of one, in float64.
  std::vector<double> values(const Tensor& t) const {
    // One step is enough even for a view of a view, because view_src names the tensor that owns
    // the storage and view_offs is counted from its start.
    const Tensor* root = t.view_src != nullptr ? t.view_src : &t;
    const Leaf* leaf = find(root);
    EXPECT_NE(leaf, nullptr);
    std::vector<double> out;
    if (leaf == nullptr) return out;
    // Elements inside a quantized block have no address of their own, so the whole root is decoded
    // in storage order and the extents and strides of `t` play no part.
    if (type_block_size(root->type) != 1) {
      std::vector<float> all(static_cast<std::size_t>(n_elements(*root)));
      type_traits(root->type)->to_float(leaf->bytes.data(), all.data(), n_elements(*root));
      return std::vector<double>(all.begin(), all.end());
    }
    out.reserve(static_cast<std::size_t>(n_elements(t)));
    for (std::int64_t i3 = 0; i3 < t.ne[3]; ++i3) {
      for (std::int64_t i2 = 0; i2 < t.ne[2]; ++i2) {
        for (std::int64_t i1 = 0; i1 < t.ne[1]; ++i1) {
          for (std::int64_t i0 = 0; i0 < t.ne[0]; ++i0) {
            // Using the strides of `t` makes slices and permutations work alike. For a 6 x 4 F32
            // view at byte 24 of a 12 x 4 tensor, element (2, 1) is at 24 + 2 * 4 + 1 * 48 = 80,
            // which is float 20 of the root: row 1, column 8.
            const std::size_t at = t.view_offs * (t.view_src != nullptr ? 1 : 0) + i0 * t.nb[0] + i1 * t.nb[1] +
                                   i2 * t.nb[2] + i3 * t.nb[3];
            float v = 0.0f;
            std::uint16_t h = 0;
            switch (t.type) {
              case DType::F32: std::memcpy(&v, leaf->bytes.data() + at, 4); break;
              case DType::F16: std::memcpy(&h, leaf->bytes.data() + at, 2); v = fp16_to_fp32(h); break;
              case DType::BF16: std::memcpy(&h, leaf->bytes.data() + at, 2); v = bf16_to_fp32(h); break;
              default: break;
            }
            out.push_back(v);
          }
        }
      }
    }
    return out;
  }

  // Builds the graph of `out`, allocates, uploads every input, computes and reads `out` as floats.
  std::vector<float> compute(Tensor* out) {
    Graph graph;
    graph.build_forward_expand(out);
    return compute_graph(graph, out);
  }

  // Separate from compute() for graphs the caller has built itself; further results can then be
  // fetched with read().
  std::vector<float> compute_graph(Graph& graph, Tensor* out) {
    status = allocator_->alloc_graph(graph);
    if (status != Status::Success) return {};
    // Uploads have to follow alloc_graph, which gives the tensors their storage, and come before
    // graph_compute, which reads them.
    for (const Leaf& l : leafs_) {
      const Status set = l.matrix ? backend_->matrix_set(*l.tensor, l.bytes.data())
                                  : backend_->tensor_set(*l.tensor, l.bytes.data(), 0, l.bytes.size());
      EXPECT_EQ(set, Status::Success);
    }
    status = backend_->graph_compute(graph);
    return read(*out);
  }

  // Fetches the bytes of `t` and walks them by stride. The buffer starts at the first element of
  // `t`, so no view offset is added here, unlike in values(). Only F32, F16 and BF16 results can
  // be decoded.
  std::vector<float> read(const Tensor& t) {
    std::vector<std::uint8_t> bytes(n_bytes(t));
    EXPECT_EQ(backend_->tensor_get(t, bytes.data(), 0, bytes.size()), Status::Success);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(n_elements(t)));
    for (std::int64_t i3 = 0; i3 < t.ne[3]; ++i3) {
      for (std::int64_t i2 = 0; i2 < t.ne[2]; ++i2) {
        for (std::int64_t i1 = 0; i1 < t.ne[1]; ++i1) {
          for (std::int64_t i0 = 0; i0 < t.ne[0]; ++i0) {
            const std::size_t at = i0 * t.nb[0] + i1 * t.nb[1] + i2 * t.nb[2] + i3 * t.nb[3];
            float v = 0.0f;
            std::uint16_t h = 0;
            if (t.type == DType::F32) {
              std::memcpy(&v, bytes.data() + at, 4);
            } else {
              std::memcpy(&h, bytes.data() + at, 2);
              v = t.type == DType::F16 ? fp16_to_fp32(h) : bf16_to_fp32(h);
            }
            out.push_back(v);
          }
        }
      }
    }
    return out;
  }

  // Result of the last compute_graph() call: the allocation's status if that failed, otherwise
  // that of the computation. Check it before the values, since `out` is read back even after a
  // failed computation.
  Status status = Status::Success;

 private:
  struct Leaf {
    Tensor* tensor;
    std::vector<std::uint8_t> bytes;
    bool matrix = false;
  };
  const Leaf* find(const Tensor* t) const {
    for (const Leaf& l : leafs_) {
      if (l.tensor == t) return &l;
    }
    return nullptr;
  }

  // Declared before allocator_, which is built on *backend_: members are destroyed in reverse
  // order, so the allocator goes first.
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<GraphAllocator> allocator_;
  std::vector<Leaf> leafs_;
};

// Asserts |got - want| <= abs_tol + rel_tol * |want| element by element.
inline void expect_near_all(const std::vector<float>& got, const std::vector<double>& want, double abs_tol,
                            double rel_tol, const char* what) {
  // ASSERT leaves only this helper; the calling test carries on. The sizes must match before the
  // loop indexes `want`.
  ASSERT_EQ(got.size(), want.size()) << what;
  int reported = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double err = std::abs(static_cast<double>(got[i]) - want[i]);
    // The negated comparison makes a NaN count as a failure, which `err > limit` would miss.
    // `reported` grows only for bad elements, so the first five are printed. With abs_tol 0.001,
    // rel_tol 0.01 and want 100 the limit is 1.001.
    if (!(err <= abs_tol + rel_tol * std::abs(want[i])) && reported++ < 5) {
      ADD_FAILURE() << what << ": element " << i << " is " << got[i] << ", want " << want[i];
    }
  }
}

}  // namespace qv::voice_native_sys::testing
