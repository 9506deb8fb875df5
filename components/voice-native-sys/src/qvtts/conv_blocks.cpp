// qv/voice_native_sys/qvtts/conv_blocks.cpp - causal, streaming and streaming transposed
// convolutions over [time, channels, 1] signals.
#include <fmt/format.h>

#include "qv/voice_native_sys/ops.hpp"
#include "qvtts/blocks_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Builds graph nodes for convolutions of a whole signal, where left padding stands in for the
// missing past, and of a signal fed in chunks, where a state tensor carries the past from one run
// to the next. These functions only describe the work; values appear when the graph is computed.
// The streaming ones also put their state update into the graph themselves, because the tensor
// they return doesn't depend on it.
constexpr std::size_t kF32 = sizeof(float);

Tensor* add_bias(Context& ctx, Tensor* y, Tensor* bias) {
  if (bias == nullptr || y == nullptr) return y;
  // As [1, channels, 1] the bias broadcasts one value per channel over all time steps.
  return add(ctx, y, reshape_3d(ctx, bias, 1, bias->ne[0], 1));
}

// Time steps [from, from + length) of a [time, channels, 1] tensor.
Tensor* time_slice(Context& ctx, Tensor* x, std::int64_t from, std::int64_t length) {
  return view_3d(ctx, x, length, x->ne[1], 1, x->nb[1], x->nb[2], static_cast<std::size_t>(from) * kF32);
}

}  // namespace

Tensor* causal_conv(Context& ctx, const ConvRecord& conv, Tensor* x, bool replicate) {
  if (x == nullptr) return nullptr;
  const int pad = conv_padding(conv);
  if (pad > 0) {
    if (replicate) {
      Tensor* shape = ctx.new_tensor_3d(DType::F32, pad, x->ne[1], 1);
      if (shape == nullptr) return nullptr;
      x = concat(ctx, repeat(ctx, time_slice(ctx, x, 0, 1), *shape), x, 0);
    } else {
      x = pad_ext(ctx, x, pad, 0);
    }
  }
  return add_bias(ctx, conv_1d(ctx, conv.weight, x, conv.stride, 0, conv.dilation), conv.bias);
}

Tensor* stream_conv(Context& ctx, Graph& graph, const ConvRecord& conv, Tensor* x, Tensor* state) {
  if (x == nullptr) return nullptr;
  if (state != nullptr) {
    const std::int64_t length = state->ne[0];
    x = concat(ctx, state, x, 0);
    if (x == nullptr) return nullptr;
    // The state keeps the newest `length` steps: with 4 in the state and 10 new ones, x has 14 and
    // steps 10 to 13 are saved. Nothing consumes this copy, so it must be expanded here or it
    // would not run.
    graph.build_forward_expand(cpy(ctx, time_slice(ctx, x, x->ne[0] - length, length), state));
  }
  return add_bias(ctx, conv_1d(ctx, conv.weight, x, 1, 0, conv.dilation), conv.bias);
}

Tensor* stream_conv_transpose(Context& ctx, Graph& graph, Tensor* columns, int stride, std::int64_t c_out, Tensor* bias,
                              Tensor* state) {
  if (columns == nullptr) return nullptr;
  const std::int64_t frames = columns->ne[1];
  const std::int64_t samples = frames * stride;
  const std::int64_t overlap = state != nullptr ? state->ne[0] : 0;
  if (overlap > samples) {
    return ctx.fail(
        fmt::format("stream_conv_transpose: overlap of {} samples is longer than the {} produced", overlap, samples));
  }
  Tensor* y = col2im_1d(ctx, columns, stride, c_out, 0);
  if (y == nullptr) return nullptr;
  y = reshape_3d(ctx, y, y->ne[0], c_out, 1);
  // Without overlap there is nowhere to carry the tail, so whatever lies past `samples` is
  // dropped.
  if (overlap == 0) return add_bias(ctx, time_slice(ctx, y, 0, samples), bias);
  Tensor* out = add(ctx, time_slice(ctx, y, 0, overlap), state);
  if (overlap < samples) out = concat(ctx, out, time_slice(ctx, y, overlap, samples - overlap), 0);
  // The output goes into the graph before the copy below, so it reads the old state before that is
  // overwritten.
  graph.build_forward_expand(out);
  graph.build_forward_expand(cpy(ctx, time_slice(ctx, y, samples, overlap), state));
  // The bias comes last and is not in the saved tail; otherwise overlapping samples would receive
  // it twice.
  return add_bias(ctx, out, bias);
}

}  // namespace qv::voice_native_sys::qvtts
