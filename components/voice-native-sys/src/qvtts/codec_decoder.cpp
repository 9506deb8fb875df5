// qv/voice_native_sys/qvtts/codec_decoder.cpp - the Codec decoder graph: denormalise, project,
// upsample, transformer over a sliding window, then the convolution stages down to one channel.
#include <limits>
#include <string>

#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/blocks_impl.hpp"
#include "qvtts/codec_decoder_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// [time, channels, 1] -> [channels, time], contiguous.
Tensor* to_columns(Context& ctx, Tensor* x) {
  if (x == nullptr) return nullptr;
  // The shape is read from x here, hence the null check above: a builder that failed returns null,
  // which is handed on instead of being dereferenced.
  return cont(ctx, transpose(ctx, reshape_2d(ctx, x, x->ne[0], x->ne[1])));
}

// [channels, time] -> [time, channels, 1], contiguous.
Tensor* to_signal(Context& ctx, Tensor* x) {
  if (x == nullptr) return nullptr;
  return reshape_3d(ctx, cont(ctx, transpose(ctx, x)), x->ne[1], x->ne[0], 1);
}

// The channel-wise transposed convolution that multiplies the frame rate by the stride.
Tensor* upsample(Context& ctx, Graph& graph, const qvt_context& c, Tensor* y) {
  const Tensor* kernel = c.weights.upsample_kernel;
  if (y == nullptr) return nullptr;
  const std::int64_t k = kernel->ne[0];
  const std::int64_t ch = y->ne[0];
  const std::int64_t n = y->ne[1];
  Tensor* k3 = reshape_3d(ctx, c.weights.upsample_kernel, 1, k, ch);
  Tensor* y3 = reshape_3d(ctx, cont(ctx, transpose(ctx, y)), 1, n, ch);
  // The product multiplies every kernel tap with every time step, channel by channel, giving [k,
  // n, ch]. The permute turns that into [k, ch, n], so that the reshape yields one column of k *
  // ch values per time step, the form stream_conv_transpose overlap-adds.
  Tensor* outer = cont(ctx, permute(ctx, mul_mat(ctx, k3, y3), 0, 2, 1, 3));
  Tensor* cols = reshape_2d(ctx, outer, k * ch, n);
  return stream_conv_transpose(ctx, graph, cols, c.hparams.downsample_stride, ch, nullptr, c.codec.upsample);
}

// Runs the layers in order, each with its own key and value state, and adds the copies that carry
// the state to the next call. Returns null when a layer did not hand back its new state.
Tensor* transformer(Context& ctx, Graph& graph, qvt_context& c, Tensor* x, Tensor* pos, Tensor* mask) {
  const AttentionInputs in{static_cast<int>(c.hparams.tfm_n_heads), c.hparams.tfm_max_period, pos, mask};
  for (std::size_t i = 0; i < c.weights.decoder_transformer.size(); ++i) {
    CodecStateInputs state{c.codec.transformer_keys[i], c.codec.transformer_values[i]};
    x = transformer_layer(ctx, graph, c.weights.decoder_transformer[i], x, in, state, c.options);
    // The layer's nodes go into the graph before the copies below, so attention reads the old
    // state before it is overwritten.
    graph.build_forward_expand(x);
    if (state.new_keys == nullptr || state.new_values == nullptr) return nullptr;
    graph.build_forward_expand(cpy(ctx, state.new_keys, state.keys));
    graph.build_forward_expand(cpy(ctx, state.new_values, state.values));
  }
  return x;
}

Tensor* stages(Context& ctx, Graph& graph, const qvt_context& c, Tensor* x) {
  const ModelWeights& w = c.weights;
  for (std::size_t s = 0; s < w.decoder_stages.size(); ++s) {
    const Stage& stage = w.decoder_stages[s];
    // The matrix product yields one column of kernel * c_out values per time step; the overlap-add
    // that follows completes the transposed convolution and lengthens the signal by the stride.
    Tensor* cols = mul_mat(ctx, stage.conv.weight, to_columns(ctx, elu(ctx, x)));
    x = stream_conv_transpose(ctx, graph, cols, stage.conv.stride, stage.conv.c_out, stage.conv.bias,
                              c.codec.stage_convtr[s]);
    for (std::size_t u = 0; u < stage.units.size(); ++u) {
      Tensor* h = stream_conv(ctx, graph, stage.units[u].conv1, elu(ctx, x), c.codec.unit_conv1[s][u]);
      // No state is passed because this convolution looks at no earlier step; create_codec_state
      // rejects a model where it would need padding.
      h = stream_conv(ctx, graph, stage.units[u].conv2, elu(ctx, h), nullptr);
      x = add(ctx, x, h);
    }
  }
  return x;
}

}  // namespace

std::vector<float> decoder_mask(std::int64_t position, std::int64_t window, std::int64_t rows) {
  const std::int64_t keys = window + rows;
  std::vector<float> mask(static_cast<std::size_t>(keys * rows), -std::numeric_limits<float>::infinity());
  for (std::int64_t i = 0; i < rows; ++i) {
    for (std::int64_t col = 0; col < keys; ++col) {
      // d is how many positions key `col` lies behind row i, and position + col - window is the
      // key's absolute position, negative for state slots not yet filled. With position 0, window
      // 4 and 2 rows, row 1 is within reach of columns 2 to 5 but may attend only 4 and 5. From
      // position 4 on, it attends all four.
      const std::int64_t d = window + i - col;
      if (d >= 0 && d < window && position + col - window >= 0) mask[static_cast<std::size_t>(i * keys + col)] = 0.0f;
    }
  }
  return mask;
}

// Buffer and position must be reset together: decoder_mask uses the position to tell which state
// slots hold real keys.
void codec_reset(qvt_context& c) {
  c.codec.buffer->clear(0);
  c.codec.decoded_frames = 0;
}

// Builds a fresh graph for n frames, allocates it, uploads the inputs, computes and reads the
// samples back. Calls must follow the order of the signal, since each one continues from the state
// the last one left. `latents` must hold at least n * ldim values.
bool codec_decode(qvt_context& c, std::span<const float> latents, std::int32_t n, std::vector<float>& samples) {
  const Hparams& hp = c.hparams;
  const ModelWeights& w = c.weights;
  // The transformer runs after upsampling, so it sees n * stride positions: 2 frames at a stride
  // of 16 would be 32 rows.
  const std::int64_t rows = std::int64_t{n} * hp.downsample_stride;
  const std::int64_t window = hp.tfm_context;
  Context& ctx = *c.arenas[kDecodeGraph];
  ctx.reset();
  Graph graph(kGraphNodes);
  Tensor* input = ctx.new_tensor_2d(DType::F32, hp.ldim, n);
  Tensor* pos = ctx.new_tensor_1d(kDTypeI32, rows);
  Tensor* mask = ctx.new_tensor_2d(DType::F16, window + rows, rows);
  for (Tensor* t : {input, pos, mask}) {
    if (t != nullptr) set_input(*t);
  }
  Tensor* x = add(ctx, mul(ctx, input, w.emb_std), w.emb_mean);
  x = upsample(ctx, graph, c, mul_mat(ctx, w.quantizer_out_proj, x));
  x = to_signal(ctx, transformer(ctx, graph, c, to_columns(ctx, x), pos, mask));
  x = stream_conv(ctx, graph, w.decoder_first, x, c.codec.first_conv);
  x = stages(ctx, graph, c, x);
  x = stream_conv(ctx, graph, w.decoder_last, elu(ctx, x), c.codec.last_conv);
  Tensor* out = x != nullptr ? reshape_1d(ctx, x, x->ne[0]) : nullptr;
  if (out != nullptr) set_output(*out);
  graph.build_forward_expand(out);
  // The inputs have no memory to upload into until the graph is allocated, so this comes before
  // the tensor_set calls.
  if (c.allocators[kDecodeGraph]->alloc_graph(graph) != Status::Success) {
    qvt_set_error("%s: graph allocation failed", "decode");
    return false;
  }
  Backend& backend = *c.backend;
  std::vector<std::int32_t> positions(static_cast<std::size_t>(rows));
  // Positions go on from the previous call, so that they agree with the keys kept in the state.
  for (std::int64_t j = 0; j < rows; ++j) positions[static_cast<std::size_t>(j)] = c.codec.decoded_frames + static_cast<std::int32_t>(j);
  Status st = backend.tensor_set(*input, latents.data(), 0, std::size_t{hp.ldim} * static_cast<std::size_t>(n) * sizeof(float));
  if (st == Status::Success) st = backend.tensor_set(*pos, positions.data(), 0, positions.size() * sizeof(std::int32_t));
  if (st == Status::Success) st = upload_mask(backend, *mask, decoder_mask(c.codec.decoded_frames, window, rows));
  if (st == Status::Success) st = backend.graph_compute(graph);
  if (st == Status::Success) {
    samples.resize(static_cast<std::size_t>(out->ne[0]));
    st = backend.tensor_get(*out, samples.data(), 0, samples.size() * sizeof(float));
  }
  if (st != Status::Success) {
    qvt_set_error("%s: graph compute failed on %s", "decode", std::string(backend.name()).c_str());
    return false;
  }
  // Counts transformer positions, not latent frames, and moves on only after success, so the next
  // call's mask and positions start behind these rows.
  c.codec.decoded_frames += static_cast<std::int32_t>(rows);
  return true;
}

}  // namespace qv::voice_native_sys::qvtts
