// qv/testing/speech_model_variants.cpp - the ready-made synthetic model shapes.
#include "speech_model_impl.hpp"

namespace qv::testing {

ModelOptions micro_model(std::uint64_t seed) {
  // The defaults of ModelOptions are the micro model: LatentLM 32 wide with 2 layers and
  // 2 heads, flow head 32 x 2 with 2 time conditions, an 800 Hz codec with ratios 4, 4
  // (64 samples per frame at 12.5 frames/s) and a 16-wide transformer over 8 frames.
  ModelOptions o;
  o.seed = seed;
  return o;
}

ModelOptions quant_model(std::uint64_t seed) {
  // Widths that are whole numbers of 256-value blocks where the K types are used.
  ModelOptions o;
  o.seed = seed;
  o.dim = 256;
  o.n_heads = 4;
  o.ffn_dim = 512;
  o.ldim = 32;
  o.head_dim = 256;
  o.time_freqs = 128;
  o.inner_dim = 32;
  o.outer_dim = 32;
  o.codec_dimension = 32;
  o.tfm_dim = 32;
  o.tfm_ffn_dim = 64;
  o.n_filters = 4;
  o.ratios = {4, 2};
  o.types.embedding = DType::Q8_0;
  o.types.lm_attention = DType::Q4_K;
  o.types.lm_feed_forward = DType::Q6_K;
  o.types.lm_projection = DType::Q8_0;
  o.types.flow = DType::Q8_0;
  o.types.codec_matrix = DType::Q8_0;
  return o;
}

ModelOptions geometry_model(std::uint64_t seed) {
  // The real codec geometry: 24000 Hz, ratios 8, 6, 5, 4 (hop 960), 12.5 frames/s, so a
  // downsample stride of 2 and 1920 samples per frame; small widths elsewhere.
  ModelOptions o;
  o.seed = seed;
  o.sample_rate = 24000;
  o.ratios = {8, 6, 5, 4};
  o.n_filters = 2;
  o.codec_dimension = 32;
  o.inner_dim = 32;
  o.outer_dim = 32;
  o.tfm_dim = 32;
  o.tfm_ffn_dim = 64;
  o.tfm_context = 16;
  return o;
}

ModelOptions bench_model(std::uint64_t seed) {
  // Real-size widths; about 140 MB with Q8_0 matrices and F16 kernels.
  ModelOptions o = geometry_model(seed);
  o.dim = 1024;
  o.n_layers = 6;
  o.n_heads = 16;
  o.ffn_dim = 4096;
  o.ldim = 32;
  o.head_dim = 512;
  o.head_depth = 6;
  o.time_freqs = 128;
  o.n_filters = 32;
  o.codec_dimension = 512;
  o.inner_dim = 512;
  o.outer_dim = 512;
  o.tfm_dim = 512;
  o.tfm_layers = 4;
  o.tfm_heads = 8;
  o.tfm_ffn_dim = 2048;
  o.tfm_context = 250;
  o.types.embedding = DType::Q8_0;
  o.types.lm_attention = DType::Q8_0;
  o.types.lm_feed_forward = DType::Q8_0;
  o.types.lm_projection = DType::Q8_0;
  o.types.flow = DType::Q8_0;
  o.types.codec_matrix = DType::Q8_0;
  return o;
}

}  // namespace qv::testing
