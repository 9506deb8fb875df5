// qv/voice_native_sys/qvtts/voice_encoder.cpp - the Codec encoder: convolution stages, the
// encoder transformer in windows of the attention context, the downsampling convolution and the
// speaker projection.
#include <algorithm>
#include <string>

#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/blocks_impl.hpp"
#include "qvtts/codec_decoder_impl.hpp"
#include "qvtts/voice_encoder_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Encodes a whole clip in a single graph: convolutions shorten the signal, a transformer runs over
// it in windows, and a last convolution and a projection give one row per prompt frame.
// encode_reference_audio first describes all of this, then allocates the graph, uploads the
// inputs, computes and reads the result back. Since input tensors can be filled only after
// allocation, the masks made along the way are collected in a list for later.
constexpr const char* kGraphName = "voice encode";

// Keeps a mask tensor together with the window start and row count from which its contents are
// computed after allocation.
struct WindowMask {
  Tensor* mask;
  std::int64_t start;
  std::int64_t rows;
};

Tensor* convolutions(Context& ctx, const ModelWeights& w, Tensor* x) {
  x = causal_conv(ctx, w.encoder_first, x, false);
  for (const Stage& stage : w.encoder_stages) {
    for (const ResidualUnit& unit : stage.units) {
      Tensor* h = causal_conv(ctx, unit.conv1, elu(ctx, x), false);
      h = causal_conv(ctx, unit.conv2, elu(ctx, h), false);
      // The residual sum requires the two convolutions to return the length and channel count of
      // x. The change of resolution is left to stage.conv after the units.
      x = add(ctx, x, h);
    }
    x = causal_conv(ctx, stage.conv, elu(ctx, x), false);
  }
  return causal_conv(ctx, w.encoder_last, elu(ctx, x), false);
}

// Every encoder layer over each window of W frames. Each layer sees the W keys and values it kept
// from the window before; before the first window it sees a zero state that its mask hides.
Tensor* windowed_transformer(Context& ctx, Graph& graph, const qvt_context& c, Tensor* rows, Tensor* pos,
                             Tensor* silence, std::vector<WindowMask>& masks) {
  const Hparams& hp = c.hparams;
  const std::int64_t dim = hp.tfm_dim;
  const std::int64_t window = hp.tfm_context;
  const std::int64_t total = rows->ne[1];
  const std::size_t layers = c.weights.encoder_transformer.size();
  // All layers start from the same zero tensor. It is only read, and after the first window each
  // layer has its own state.
  std::vector<Tensor*> keys(layers, silence);
  std::vector<Tensor*> values(layers, silence);
  Tensor* out = nullptr;
  // With a window of 100 and 250 frames, the windows start at 0, 100 and 200 and hold 100, 100 and
  // 50 frames.
  for (std::int64_t o = 0; o < total; o += window) {
    const std::int64_t n = std::min(total - o, window);
    Tensor* x = view_2d(ctx, rows, dim, n, rows->nb[1], static_cast<std::size_t>(o) * rows->nb[1]);
    // Positions are a slice of one running count, so they continue across windows instead of
    // restarting at 0.
    Tensor* p = view_1d(ctx, pos, n, static_cast<std::size_t>(o) * sizeof(std::int32_t));
    // Each of the n new frames attends over the window of kept rows plus the n new ones; in the
    // example the last mask is 150 by 50.
    Tensor* mask = ctx.new_tensor_2d(DType::F16, window + n, n);
    if (mask == nullptr) return nullptr;
    set_input(*mask);
    masks.push_back({mask, o, n});
    const AttentionInputs in{static_cast<int>(hp.tfm_n_heads), hp.tfm_max_period, p, mask};
    for (std::size_t l = 0; l < layers; ++l) {
      CodecStateInputs state{keys[l], values[l]};
      x = transformer_layer(ctx, graph, c.weights.encoder_transformer[l], x, in, state, c.options);
      // The new state consists of graph tensors, so the next window depends on this one inside the
      // same graph and nothing is copied back in between.
      keys[l] = state.new_keys;
      values[l] = state.new_values;
    }
    out = out == nullptr ? x : concat(ctx, out, x, 1);
  }
  return out;
}

}  // namespace

bool encode_reference_audio(qvt_context& c, const std::vector<float>& samples, std::vector<float>& frames) {
  const Hparams& hp = c.hparams;
  const ModelWeights& w = c.weights;
  Context& ctx = *c.arenas[kEncodeGraph];
  // Drops the tensors of the previous encode, so two encodes on one context must not overlap;
  // clone_voice holds the context's lock for this.
  ctx.reset();
  Graph graph(kGraphNodes);
  const auto length = static_cast<std::int64_t>(samples.size());
  Tensor* input = ctx.new_tensor_3d(DType::F32, length, 1, 1);
  if (input != nullptr) set_input(*input);
  Tensor* x = convolutions(ctx, w, input);
  const std::int64_t t = x != nullptr ? x->ne[0] : 0;
  Tensor* pos = ctx.new_tensor_1d(kDTypeI32, t);
  if (pos != nullptr) set_input(*pos);
  // Convolutions work on [T, channels], the transformer on [channels, T]. The copy after the
  // transpose packs each frame into a contiguous row, which the window views rely on.
  Tensor* rows = x != nullptr ? cont(ctx, transpose(ctx, reshape_2d(ctx, x, t, hp.tfm_dim))) : nullptr;
  Tensor* silence = ctx.new_tensor_2d(DType::F32, hp.tfm_dim, hp.tfm_context);
  if (silence != nullptr) set_input(*silence);
  std::vector<WindowMask> masks;
  Tensor* y = rows != nullptr && pos != nullptr && silence != nullptr
                  ? windowed_transformer(ctx, graph, c, rows, pos, silence, masks)
                  : nullptr;
  // Back to the convolution layout for the downsampling; the result is then transposed once more
  // so that the projection acts on each frame.
  if (y != nullptr) y = reshape_3d(ctx, cont(ctx, transpose(ctx, y)), t, hp.tfm_dim, 1);
  y = causal_conv(ctx, w.downsample, y, true);
  const std::int64_t e = y != nullptr ? y->ne[0] : 0;
  if (y != nullptr) y = cont(ctx, transpose(ctx, reshape_2d(ctx, y, e, hp.inner_dim)));
  Tensor* out = mul_mat(ctx, w.speaker_proj, y);
  // Marked as an output because it is read back after the compute, when memory of intermediate
  // results may have been reused.
  if (out != nullptr) set_output(*out);
  graph.build_forward_expand(out);
  if (c.allocators[kEncodeGraph]->alloc_graph(graph) != Status::Success) {
    qvt_set_error("%s: graph allocation failed", kGraphName);
    return false;
  }
  Backend& backend = *c.backend;
  std::vector<std::int32_t> positions(static_cast<std::size_t>(t));
  for (std::int64_t i = 0; i < t; ++i) positions[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i);
  const std::vector<float> zeros(static_cast<std::size_t>(hp.tfm_dim) * hp.tfm_context, 0.0f);
  // From here on a failed step leaves its status in st and the later steps are skipped, so one
  // check at the end covers them all.
  Status st = backend.tensor_set(*input, samples.data(), 0, samples.size() * sizeof(float));
  if (st == Status::Success) st = backend.tensor_set(*silence, zeros.data(), 0, zeros.size() * sizeof(float));
  if (st == Status::Success) st = backend.tensor_set(*pos, positions.data(), 0, positions.size() * sizeof(std::int32_t));
  for (const WindowMask& m : masks) {
    // The window start goes into the mask because the kept rows before the first window are only
    // zeros and must stay hidden.
    if (st == Status::Success) st = upload_mask(backend, *m.mask, decoder_mask(m.start, hp.tfm_context, m.rows));
  }
  if (st == Status::Success) st = backend.graph_compute(graph);
  if (st == Status::Success) {
    // e rows of flow_dim values, stored frame after frame, so the caller can append them directly
    // to its prompt.
    frames.resize(static_cast<std::size_t>(e) * hp.flow_dim);
    st = backend.tensor_get(*out, frames.data(), 0, frames.size() * sizeof(float));
  }
  if (st != Status::Success) {
    qvt_set_error("%s: graph compute failed on %s", kGraphName, std::string(backend.name()).c_str());
    return false;
  }
  return true;
}

}  // namespace qv::voice_native_sys::qvtts
