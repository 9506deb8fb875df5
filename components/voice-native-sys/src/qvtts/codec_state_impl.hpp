// qv/voice_native_sys/qvtts/codec_state_impl.hpp - the Codec decoder's streaming state: what
// every streaming convolution and decoder transformer layer carries from one call to the next.
// All tensors are F32 in one zeroed backend buffer; a null tensor means that part needs no state.
// Lives on: the context's owner, under the context's mutex during synthesis.
// Errors: LoadFailure with the engine's text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qvtts/weights_impl.hpp"

namespace qv::voice_native_sys::qvtts {

struct CodecState {
  std::unique_ptr<Context> ctx;
  std::unique_ptr<Buffer> buffer;
  Tensor* upsample = nullptr;             // [upsampler kernel - downsample stride, outer_dim, 1]
  std::vector<Tensor*> transformer_keys;  // per decoder transformer layer [tfm.dim, tfm.context]
  std::vector<Tensor*> transformer_values;
  Tensor* first_conv = nullptr;                  // [padding, c_in, 1]
  std::vector<Tensor*> stage_convtr;             // per stage [kernel - stride, c_out, 1]
  std::vector<std::vector<Tensor*>> unit_conv1;  // per stage, per unit [padding, c_in, 1]
  Tensor* last_conv = nullptr;                   // [padding, c_in, 1]
  std::int32_t decoded_frames = 0;
};

inline constexpr std::size_t kCodecStateTensors = 64;

void create_codec_state(CodecState& state, const ModelWeights& weights, const Hparams& hp, Backend& backend);

}  // namespace qv::voice_native_sys::qvtts
