// qv/voice_native_sys/engine_graph.hpp - builds one graph in a context's arena from engine
// pieces, fills its inputs after allocation, computes it and reads results back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvtts/blocks_impl.hpp"
#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys::testing {

class EngineGraph {
 public:
  explicit EngineGraph(qvt_context& c, std::size_t slot = qvtts::kStepGraph)
      : ctx(*c.arenas[slot]), c_(c), allocator_(*c.allocators[slot]) {
    ctx.reset();
  }

  Context& ctx;
  Graph graph{qvtts::kGraphNodes};

  Tensor* input(DType type, std::int64_t ne0, std::int64_t ne1 = 1, std::int64_t ne2 = 1) {
    Tensor* t = ctx.new_tensor_3d(type, ne0, ne1, ne2);
    set_input(*t);
    return t;
  }
  template <class T>
  void set(Tensor* t, const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    pending_.push_back({t, std::move(bytes)});
  }
  Tensor* output(Tensor* t) {
    if (t != nullptr) set_output(*t);
    graph.build_forward_expand(t);
    return t;
  }
  // Allocates, uploads the inputs (and the position inputs when given) and computes.
  bool run() {
    if (allocator_.alloc_graph(graph) != Status::Success) return false;
    for (auto& [t, bytes] : pending_) {
      if (c_.backend->tensor_set(*t, bytes.data(), 0, bytes.size()) != Status::Success) return false;
    }
    for (const auto& m : masks_) {
      if (qvtts::upload_mask(*c_.backend, *m.first, m.second) != Status::Success) return false;
    }
    return c_.backend->graph_compute(graph) == Status::Success;
  }
  void set_mask(Tensor* t, std::vector<float> values) { masks_.push_back({t, std::move(values)}); }

  std::vector<float> read(const Tensor& t) const { return read_rows(c_, t, 0, n_rows(t)); }
  // Rows [first, first + count) of a contiguous F32 tensor.
  static std::vector<float> read_rows(qvt_context& c, const Tensor& t, std::int64_t first, std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(count * t.ne[0]));
    EXPECT_EQ(
        c.backend->tensor_get(t, out.data(), static_cast<std::size_t>(first) * t.nb[1], out.size() * sizeof(float)),
        Status::Success);
    return out;
  }

 private:
  qvt_context& c_;
  GraphAllocator& allocator_;
  std::vector<std::pair<Tensor*, std::vector<std::uint8_t>>> pending_;
  std::vector<std::pair<Tensor*, std::vector<float>>> masks_;
};

}  // namespace qv::voice_native_sys::testing
