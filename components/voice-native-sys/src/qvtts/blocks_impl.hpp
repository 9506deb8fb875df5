// qv/voice_native_sys/qvtts/blocks_impl.hpp - graph pieces shared by the engine's graphs: the
// transformer layer in its two cache variants, attention, the LatentLM stack, position and mask
// inputs, and the causal, streaming and streaming transposed convolutions.
//
// Shapes are fastest dimension first; activations are F32. Builders only add nodes: nothing runs
// until the caller allocates the graph and computes it. A builder given bad shapes returns null
// and the arena records why (context.hpp).
// Lives on: the thread building the graph, under the context's mutex.
#pragma once

#include <cstdint>
#include <span>

#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/graph.hpp"
#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// The LatentLM variant: keys and values go to rows `idx` of this layer's cache tensors, and
// attention reads cache rows 0 .. n_kv - 1 under `mask` [n_kv, T].
struct LatentCacheInputs {
  Tensor* keys;
  Tensor* values;
  Tensor* idx;  // I64 [T]
  std::int64_t n_kv;
};

// The Codec variant: attention reads the state (the last `context` positions, oldest first)
// followed by the T new positions under `mask` [context + T, T]; the layer hands back the views
// that hold the new state for the caller to copy.
struct CodecStateInputs {
  Tensor* keys;                  // [dim, context]
  Tensor* values;                // [dim, context]
  Tensor* new_keys = nullptr;    // out: [dim, context]
  Tensor* new_values = nullptr;  // out: [dim, context]
};

struct AttentionInputs {
  int n_heads;
  float max_period;
  Tensor* pos;   // I32 [T]
  Tensor* mask;  // F16 [n_kv, T]
};

Tensor* transformer_layer(Context& ctx, Graph& graph, const TransformerLayerWeights& w, Tensor* x,
                          const AttentionInputs& in, const LatentCacheInputs& cache, const LayerOptions& options);
Tensor* transformer_layer(Context& ctx, Graph& graph, const TransformerLayerWeights& w, Tensor* x,
                          const AttentionInputs& in, CodecStateInputs& state, const LayerOptions& options);

// Every LatentLM layer in order over x [flow.dim, T]; no final norm.
Tensor* latentlm_stack(Context& ctx, Graph& graph, const ModelWeights& w, const Hparams& hp, const KvCache& cache,
                       Tensor* x, Tensor* pos, Tensor* idx, Tensor* mask, std::int64_t n_kv,
                       const LayerOptions& options);

// pos[j] = idx[j] = p + j; mask row j hides the keys after p + j. `idx` may be null.
[[nodiscard]] Status fill_position_inputs(Backend& backend, Tensor* pos, Tensor* idx, Tensor* mask, std::int64_t p,
                                          std::int64_t n, std::int64_t n_kv);
// Converts a float mask (0 or -infinity) to half precision and uploads it.
[[nodiscard]] Status upload_mask(Backend& backend, Tensor& mask, std::span<const float> values);

// Convolution with (k - 1) d - s + 1 steps of left padding: copies of the first step with
// `replicate`, zeros without. x [time, c_in, 1].
Tensor* causal_conv(Context& ctx, const ConvRecord& conv, Tensor* x, bool replicate);
// Stride-1 convolution continuing the signal held in `state` [(k - 1) d, c_in, 1] (or none);
// the copy of the new state is added to the graph.
Tensor* stream_conv(Context& ctx, Graph& graph, const ConvRecord& conv, Tensor* x, Tensor* state);
// Overlap-add of columns [k c_out, T] into T * stride samples per channel, adding the overlap
// carried in `state` [k - stride, c_out, 1] and keeping the new overlap there.
Tensor* stream_conv_transpose(Context& ctx, Graph& graph, Tensor* columns, int stride, std::int64_t c_out, Tensor* bias,
                              Tensor* state);

}  // namespace qv::voice_native_sys::qvtts
