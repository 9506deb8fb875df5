// qv/voice_native_sys/qvtts/codec_state.cpp - creation of the Codec decoder's streaming state.
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/codec_state_impl.hpp"
#include "qvtts/engine_log_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Creates the tensors that carry the decoder's past from one call to the next, with lengths taken
// from the model's weights. A part that looks back by no step gets a null tensor instead of an
// empty one. The tensors are declared first, then given memory together in one backend buffer,
// which is zeroed so that decoding starts from silence. Any failure is thrown.
Tensor* state_tensor(Context& ctx, std::int64_t length, std::int64_t channels, std::int64_t rows = 1) {
  if (length < 1) return nullptr;
  Tensor* t = ctx.new_tensor_3d(DType::F32, length, channels, rows);
  if (t == nullptr) qvt_throw("[Codec] decoder state needs more than %zu tensors", kCodecStateTensors);
  return t;
}

Tensor* conv_state(Context& ctx, const ConvRecord& conv) { return state_tensor(ctx, conv_padding(conv), conv.c_in); }

}  // namespace

void create_codec_state(CodecState& s, const ModelWeights& w, const Hparams& hp, Backend& backend) {
  s.ctx = std::make_unique<Context>(ContextParams{.max_tensors = kCodecStateTensors});
  Context& ctx = *s.ctx;
  // Transposed convolution output reaches past its stride, and that tail is what must be kept: a
  // kernel of 32 with a stride of 16 leaves 16 steps.
  s.upsample = state_tensor(ctx, w.upsample_kernel->ne[0] - hp.downsample_stride, hp.outer_dim);
  for (std::size_t i = 0; i < w.decoder_transformer.size(); ++i) {
    s.transformer_keys.push_back(ctx.new_tensor_2d(DType::F32, hp.tfm_dim, hp.tfm_context));
    s.transformer_values.push_back(ctx.new_tensor_2d(DType::F32, hp.tfm_dim, hp.tfm_context));
    if (s.transformer_keys.back() == nullptr || s.transformer_values.back() == nullptr) {
      qvt_throw("[Codec] decoder state needs more than %zu tensors", kCodecStateTensors);
    }
  }
  s.first_conv = conv_state(ctx, w.decoder_first);
  for (const Stage& stage : w.decoder_stages) {
    s.stage_convtr.push_back(state_tensor(ctx, stage.conv.kernel - stage.conv.stride, stage.conv.c_out));
    auto& units = s.unit_conv1.emplace_back();
    for (const ResidualUnit& unit : stage.units) {
      // Null entries are pushed too, which keeps the indices in step with the stages and units
      // that the decoder graph walks.
      units.push_back(conv_state(ctx, unit.conv1));
      if (conv_padding(unit.conv2) >= 1) qvt_throw("[Codec] residual 1x1 conv with kernel %d", unit.conv2.kernel);
    }
  }
  s.last_conv = conv_state(ctx, w.decoder_last);
  // This covers the tensors that exist in the arena now, so new state must be declared above this
  // line.
  auto buffer = backend.alloc_ctx_tensors(ctx);
  if (!buffer) {
    qvt_log(QVT_LOG_ERROR, "[Codec] decoder state allocation failed");
    qvt_throw("qvt_init: Codec state allocation failed");
  }
  s.buffer = std::move(*buffer);
  s.buffer->clear(0);
  s.decoded_frames = 0;
}

}  // namespace qv::voice_native_sys::qvtts
