// qv/voice_native_sys/qvtts/transformer_block.cpp - the transformer layer, attention and the
// LatentLM stack.
//
// Attention always takes the unfused path (scores, masked softmax, weighted values): contexts
// turn the fused-kernel flag on only for non-CPU devices, which this runtime does not have.
#include <algorithm>
#include <cmath>

#include "qv/voice_native_sys/ops.hpp"
#include "qvtts/blocks_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Builds graph nodes for pre-norm transformer layers; the numbers are computed later, when the
// graph runs. Each layer goes through project for queries, keys and values, attention for the
// weighted sum, and finish for the residual additions and the feed-forward part. The two
// transformer_layer overloads differ in where earlier keys and values come from: one writes into
// rows of a preallocated cache, the other appends to a state and hands back its newest rows.
// latentlm_stack chains layers of the cached kind.
constexpr float kNormEps = 1e-5f;
// The largest finite half-precision value; clamping to it keeps results from turning into infinity
// when they are held as fp16.
constexpr float kFp16Max = 65504.0f;
constexpr std::size_t kF32 = sizeof(float);

Tensor* clamp_if(Context& ctx, Tensor* x, const LayerOptions& options) {
  return options.fp16_clamp ? clamp(ctx, x, -kFp16Max, kFp16Max) : x;
}

Tensor* norm_affine(Context& ctx, Tensor* x, Tensor* weight, Tensor* bias) {
  Tensor* h = norm(ctx, x, kNormEps);
  if (weight != nullptr) h = mul(ctx, h, weight);
  if (bias != nullptr) h = add(ctx, h, bias);
  return h;
}

Tensor* scaled(Context& ctx, Tensor* t, Tensor* scale) { return scale != nullptr ? mul(ctx, t, scale) : t; }

// Keys and values stay flat, one row per time step, so that they can be stored or appended by row;
// attention splits them into heads later. A default Projection, all null, reports failure to the
// callers.
struct Projection {
  Tensor* q = nullptr;  // [head_dim, T, n_heads], after rotary embedding
  Tensor* k = nullptr;  // [dim, T], after rotary embedding
  Tensor* v = nullptr;  // [dim, T] view of the projection
};

Projection project(Context& ctx, const TransformerLayerWeights& w, Tensor* x, const AttentionInputs& in,
                   const LayerOptions& options) {
  if (x == nullptr) return {};
  const std::int64_t dim = x->ne[0];
  const std::int64_t t = x->ne[1];
  const std::int64_t hd = dim / in.n_heads;
  Tensor* h = norm_affine(ctx, x, w.norm1_weight, w.norm1_bias);
  // One multiplication yields all three parts: each row of qkv holds dim values of q, then k, then
  // v. With dim 8 and 2 heads, hd is 4, and the parts start at bytes 0, 32 and 64. dim must be a
  // multiple of n_heads.
  Tensor* qkv = clamp_if(ctx, mul_mat(ctx, w.in_proj, h), options);
  if (qkv == nullptr) return {};
  const auto head_bytes = static_cast<std::size_t>(hd) * kF32;
  const auto dim_bytes = static_cast<std::size_t>(dim) * kF32;
  // These views copy nothing. The stride qkv->nb[1] spans the full joint row, which steps over the
  // other two parts.
  Tensor* q = view_3d(ctx, qkv, hd, in.n_heads, t, head_bytes, qkv->nb[1], 0);
  Tensor* k = view_3d(ctx, qkv, hd, in.n_heads, t, head_bytes, qkv->nb[1], dim_bytes);
  Projection p;
  p.v = view_2d(ctx, qkv, dim, t, qkv->nb[1], 2 * dim_bytes);
  // Swaps heads and time so that the heads become the batch dimension of the score multiplication.
  p.q = permute(ctx, rope(ctx, q, in.pos, static_cast<int>(hd), in.max_period), 0, 2, 1, 3);
  p.k = reshape_2d(ctx, rope(ctx, k, in.pos, static_cast<int>(hd), in.max_period), dim, t);
  return p;
}

// q [head_dim, T, n_heads]; keys and values [dim, n_kv]; mask [n_kv, T].
Tensor* attention(Context& ctx, Tensor* q, Tensor* keys, Tensor* values, Tensor* mask, int n_heads) {
  if (q == nullptr || keys == nullptr || values == nullptr) return nullptr;
  const std::int64_t hd = q->ne[0];
  const std::int64_t t = q->ne[1];
  const std::int64_t n_kv = keys->ne[1];
  const auto head_bytes = static_cast<std::size_t>(hd) * kF32;
  // Splits the flat rows into heads by strides alone: moving along n_kv steps a whole row, moving
  // along heads steps head_bytes within it. With hd 4, head 1 starts 16 bytes into each row.
  Tensor* kh = view_3d(ctx, keys, hd, n_kv, n_heads, keys->nb[1], head_bytes, 0);
  Tensor* vh = view_3d(ctx, values, hd, n_kv, n_heads, values->nb[1], head_bytes, 0);
  Tensor* scores = mul_mat(ctx, kh, q);
  // Dividing by the square root of the head size keeps the scores' spread independent of it; hd 64
  // gives a factor of 0.125.
  Tensor* p = soft_max(ctx, scores, mask, static_cast<float>(1.0 / std::sqrt(static_cast<double>(hd))));
  // Values are turned to [n_kv, head_dim, n_heads] so that the product sums over n_kv and leaves
  // [head_dim, T, n_heads].
  Tensor* out = mul_mat(ctx, permute(ctx, vh, 1, 0, 2, 3), p);
  // For several steps the heads of one step must be brought side by side in memory before the
  // reshape joins them. With a single step they already are, so the copy is saved.
  if (t > 1) out = cont(ctx, permute(ctx, out, 0, 2, 1, 3));
  return reshape_2d(ctx, out, hd * n_heads, t);
}

Tensor* finish(Context& ctx, const TransformerLayerWeights& w, Tensor* x, Tensor* attended,
               const LayerOptions& options) {
  Tensor* a = scaled(ctx, mul_mat(ctx, w.out_proj, attended), w.layer_scale_1);
  x = clamp_if(ctx, add(ctx, x, a), options);
  // The feed-forward part normalizes the sum that already includes attention, so the order of the
  // two residual additions matters.
  Tensor* h = norm_affine(ctx, x, w.norm2_weight, w.norm2_bias);
  Tensor* f = mul_mat(ctx, w.linear2, gelu(ctx, mul_mat(ctx, w.linear1, h)));
  f = scaled(ctx, f, w.layer_scale_2);
  return clamp_if(ctx, add(ctx, x, f), options);
}

}  // namespace

Tensor* transformer_layer(Context& ctx, Graph& graph, const TransformerLayerWeights& w, Tensor* x,
                          const AttentionInputs& in, const LatentCacheInputs& cache, const LayerOptions& options) {
  const Projection p = project(ctx, w, x, in, options);
  if (p.k == nullptr || p.v == nullptr) return nullptr;
  // Attention below reads the results of set_rows rather than the cache tensors themselves, which
  // makes the writes come before the reads in the graph.
  Tensor* keys = set_rows(ctx, cache.keys, p.k, cache.idx);
  Tensor* values = set_rows(ctx, cache.values, p.v, cache.idx);
  graph.build_forward_expand(keys);
  graph.build_forward_expand(values);
  if (keys == nullptr || values == nullptr) return nullptr;
  // Only the first n_kv rows take part, so the mask must be n_kv wide and the rows named by idx
  // must lie below n_kv to be seen.
  Tensor* seen_keys = view_2d(ctx, keys, keys->ne[0], cache.n_kv, keys->nb[1], 0);
  Tensor* seen_values = view_2d(ctx, values, values->ne[0], cache.n_kv, values->nb[1], 0);
  return finish(ctx, w, x, attention(ctx, p.q, seen_keys, seen_values, in.mask, in.n_heads), options);
}

Tensor* transformer_layer(Context& ctx, Graph& /*graph*/, const TransformerLayerWeights& w, Tensor* x,
                          const AttentionInputs& in, CodecStateInputs& state, const LayerOptions& options) {
  const Projection p = project(ctx, w, x, in, options);
  if (p.k == nullptr || state.keys == nullptr || state.values == nullptr) return nullptr;
  Tensor* all_keys = concat(ctx, state.keys, p.k, 1);
  // p.v still has the stride of the joint projection, so it is packed before being appended along
  // time.
  Tensor* all_values = concat(ctx, state.values, cont(ctx, p.v), 1);
  if (all_keys == nullptr || all_values == nullptr) return nullptr;
  const std::int64_t context = state.keys->ne[1];
  const std::int64_t n_kv = all_keys->ne[1];
  // Attention sees the old state plus all new rows, but only the newest rows are passed on, and
  // the state keeps its length. With 4 old and 3 new rows, n_kv is 7, skip is 3, and rows 3 to 6
  // become the next state.
  const std::int64_t keep = std::min(n_kv, context);
  const auto skip = static_cast<std::size_t>(n_kv - keep);
  state.new_keys = view_2d(ctx, all_keys, all_keys->ne[0], keep, all_keys->nb[1], skip * all_keys->nb[1]);
  state.new_values = view_2d(ctx, all_values, all_values->ne[0], keep, all_values->nb[1], skip * all_values->nb[1]);
  return finish(ctx, w, x, attention(ctx, p.q, all_keys, all_values, in.mask, in.n_heads), options);
}

Tensor* latentlm_stack(Context& ctx, Graph& graph, const ModelWeights& w, const Hparams& hp, const KvCache& cache,
                       Tensor* x, Tensor* pos, Tensor* idx, Tensor* mask, std::int64_t n_kv,
                       const LayerOptions& options) {
  const AttentionInputs in{static_cast<int>(hp.flow_n_heads), hp.flow_max_period, pos, mask};
  for (std::size_t i = 0; i < w.lm_layers.size(); ++i) {
    // Each layer has its own key and value tensors, while positions, row indices and mask are
    // shared. The cache must have an entry for each layer in lm_layers.
    const LatentCacheInputs layer_cache{cache.keys[i], cache.values[i], idx, n_kv};
    x = transformer_layer(ctx, graph, w.lm_layers[i], x, in, layer_cache, options);
  }
  return x;
}

}  // namespace qv::voice_native_sys::qvtts
