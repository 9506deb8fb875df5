// qv/voice_native_sys/qvtts/prefill.cpp - one graph that writes a block of rows' keys and values
// into LatentLM's cache.
#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/blocks_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"

namespace qv::voice_native_sys::qvtts {

bool prefill(qvt_context& c, const float* embeddings, const std::int32_t* tokens, std::int32_t n, std::int32_t start,
             float* output) {
  if ((embeddings == nullptr) == (tokens == nullptr) || n < 1 || start < 0) {
    qvt_set_error("%s: give either embeddings or token ids for 1 or more rows", "prefill");
    return false;
  }
  const std::int64_t n_kv = std::int64_t{start} + n;
  if (n_kv > c.kv.capacity) {
    qvt_set_error("%s: rows up to %lld exceed the KV cache of %d rows", "prefill", static_cast<long long>(n_kv),
                  c.kv.capacity);
    return false;
  }
  const std::int64_t dim = c.hparams.flow_dim;
  Context& ctx = *c.arenas[kPrefillGraph];
  ctx.reset();
  Graph graph(kGraphNodes);
  Tensor* pos = ctx.new_tensor_1d(kDTypeI32, n);
  Tensor* idx = ctx.new_tensor_1d(kDTypeI64, n);
  Tensor* mask = ctx.new_tensor_2d(DType::F16, n_kv, n);
  Tensor* ids = tokens != nullptr ? ctx.new_tensor_1d(kDTypeI32, n) : nullptr;
  Tensor* x = tokens != nullptr ? get_rows(ctx, c.weights.embed, ids) : ctx.new_tensor_2d(DType::F32, dim, n);
  for (Tensor* t : {pos, idx, mask, tokens != nullptr ? ids : x}) {
    if (t != nullptr) set_input(*t);
  }
  if (x != nullptr) set_output(*x);
  graph.build_forward_expand(x);
  // The cache rows are what a prefill is for: every layer adds its key and value writes to the
  // graph itself, so the last layer's output, which nothing reads, is not added (nor its
  // attention and feed-forward). Adding a failed stack's null marks the graph as failed.
  if (Tensor* last = latentlm_stack(ctx, graph, c.weights, c.hparams, c.kv, x, pos, idx, mask, n_kv, c.options);
      last == nullptr) {
    graph.build_forward_expand(last);
  }
  if (c.allocators[kPrefillGraph]->alloc_graph(graph) != Status::Success) {
    qvt_set_error("%s: graph allocation failed", "prefill");
    return false;
  }
  Backend& backend = *c.backend;
  Status s = fill_position_inputs(backend, pos, idx, mask, start, n, n_kv);
  if (s == Status::Success) {
    s = tokens != nullptr ? backend.tensor_set(*ids, tokens, 0, static_cast<std::size_t>(n) * sizeof(std::int32_t))
                          : backend.tensor_set(*x, embeddings, 0, static_cast<std::size_t>(n * dim) * sizeof(float));
  }
  if (s == Status::Success) s = backend.graph_compute(graph);
  if (s != Status::Success) {
    qvt_set_error("%s: graph compute failed on %s", "prefill", std::string(backend.name()).c_str());
    return false;
  }
  if (output != nullptr &&
      backend.tensor_get(*x, output, 0, static_cast<std::size_t>(n * dim) * sizeof(float)) != Status::Success) {
    qvt_set_error("%s: graph compute failed on %s", "prefill", std::string(backend.name()).c_str());
    return false;
  }
  return true;
}

}  // namespace qv::voice_native_sys::qvtts
