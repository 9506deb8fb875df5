// qv/voice_native_sys/qvtts/weights_impl.hpp - the model's weights in one backend buffer.
//
// load_weights registers a description for every tensor the engine uses (checking its shape
// against the hyperparameters), then allocates one buffer and uploads them all. Optional tensors
// (norm weights, biases, layer scales) that the file lacks stay null and are skipped by the
// graphs.
// Lives on: the thread running qvt_init; immutable afterwards.
// Errors: LoadFailure with the engine's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"
#include "qvtts/model_file_impl.hpp"

namespace qv::voice_native_sys::qvtts {

struct ConvRecord {
  Tensor* weight = nullptr;  // F16 [kernel, c_in, c_out]; for a decoder stage F32 [c_in, kernel * c_out]
  Tensor* bias = nullptr;    // F32 [c_out], or null
  int kernel = 0;
  int stride = 1;
  int dilation = 1;
  int c_in = 0;
  int c_out = 0;
};

// Time steps a streaming convolution keeps from one call to the next.
[[nodiscard]] inline int conv_padding(const ConvRecord& c) { return (c.kernel - 1) * c.dilation - c.stride + 1; }

struct TransformerLayerWeights {
  Tensor* norm1_weight = nullptr;
  Tensor* norm1_bias = nullptr;
  Tensor* norm2_weight = nullptr;
  Tensor* norm2_bias = nullptr;
  Tensor* in_proj = nullptr;
  Tensor* out_proj = nullptr;
  Tensor* linear1 = nullptr;
  Tensor* linear2 = nullptr;
  Tensor* layer_scale_1 = nullptr;
  Tensor* layer_scale_2 = nullptr;
};

struct ResidualUnit {
  ConvRecord conv1;
  ConvRecord conv2;
};

struct Stage {
  ConvRecord conv;  // decoder: transposed convolution; encoder: strided convolution
  std::vector<ResidualUnit> units;
};

struct TimeEmbedder {
  Tensor* freqs = nullptr;
  Tensor* mlp0_weight = nullptr;
  Tensor* mlp0_bias = nullptr;
  Tensor* mlp2_weight = nullptr;
  Tensor* mlp2_bias = nullptr;
  Tensor* alpha = nullptr;
};

struct FlowResBlock {
  Tensor* in_ln_weight = nullptr;
  Tensor* in_ln_bias = nullptr;
  Tensor* mlp0_weight = nullptr;
  Tensor* mlp0_bias = nullptr;
  Tensor* mlp2_weight = nullptr;
  Tensor* mlp2_bias = nullptr;
  Tensor* ada_weight = nullptr;
  Tensor* ada_bias = nullptr;
};

struct PendingUpload {
  Tensor* tensor;
  const void* source;
  std::size_t bytes;
  bool matrix = false;  // weights of products only: set in the backend's own layout
};

struct ModelWeights {
  // LatentLM.
  Tensor* embed = nullptr;
  Tensor* input_linear = nullptr;
  Tensor* bos_before_voice = nullptr;
  Tensor* speaker_proj = nullptr;
  Tensor* emb_mean = nullptr;
  Tensor* emb_std = nullptr;
  Tensor* out_norm_weight = nullptr;
  Tensor* out_norm_bias = nullptr;
  Tensor* out_eos_weight = nullptr;
  Tensor* out_eos_bias = nullptr;
  std::vector<TransformerLayerWeights> lm_layers;

  // Flow head.
  Tensor* cond_embed_weight = nullptr;
  Tensor* cond_embed_bias = nullptr;
  Tensor* input_proj_weight = nullptr;
  Tensor* input_proj_bias = nullptr;
  std::vector<TimeEmbedder> time_embedders;
  std::vector<FlowResBlock> res_blocks;
  Tensor* final_ada_weight = nullptr;
  Tensor* final_ada_bias = nullptr;
  Tensor* final_linear_weight = nullptr;
  Tensor* final_linear_bias = nullptr;

  // Codec.
  Tensor* quantizer_out_proj = nullptr;
  Tensor* upsample_kernel = nullptr;
  std::vector<TransformerLayerWeights> decoder_transformer;
  ConvRecord decoder_first;
  std::vector<Stage> decoder_stages;
  ConvRecord decoder_last;
  ConvRecord encoder_first;
  std::vector<Stage> encoder_stages;
  ConvRecord encoder_last;
  std::vector<TransformerLayerWeights> encoder_transformer;
  ConvRecord downsample;
  std::vector<float> bos_emb;  // host copy: the first input latent of every chunk

  // Bookkeeping.
  std::unique_ptr<Context> ctx;
  std::unique_ptr<Buffer> buffer;
  std::vector<PendingUpload> uploads;
  std::vector<std::vector<std::uint8_t>> host_buffers;
};

void load_weights(ModelWeights& weights, const Hparams& hp, std::size_t vocab_size, const GgufFile& file,
                  Backend& backend);

// Module index of a Codec decoder or encoder part, for U residual units per stage.
[[nodiscard]] inline int decoder_convtr_index(int stage, int units) { return 2 + stage * (units + 2); }
[[nodiscard]] inline int decoder_unit_index(int stage, int unit, int units) { return 3 + stage * (units + 2) + unit; }
[[nodiscard]] inline int encoder_unit_index(int stage, int unit, int units) { return 1 + stage * (units + 2) + unit; }
[[nodiscard]] inline int encoder_conv_index(int stage, int units) { return 2 + stage * (units + 2) + units; }
[[nodiscard]] inline int last_conv_index(int stages, int units) { return 2 + stages * (units + 2); }

}  // namespace qv::voice_native_sys::qvtts
