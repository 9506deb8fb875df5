// qv/testing/speech_model_tensors.cpp - the tensor list of a synthetic speech model: names,
// shapes (fastest dimension first) and how each is drawn.
//
// A matrix applied as mul_mat(W, x) to x of width `in` giving width `out` has shape (in, out).
// A convolution kernel has shape (kernel size, input channels, output channels); a decoder
// transposed convolution (kernel size, output channels, input channels). Codec module indices
// follow a sequential list in which the activations between layers also take an index.
#include <algorithm>
#include <cmath>
#include <string>

#include "speech_model_impl.hpp"

namespace qv::testing {
namespace {

using I = std::int64_t;

// Lists the tensors of the model with their shapes, roles and initial value settings, without
// producing any values. model_tensor_specs() passes one SpecList through the language model, flow
// head and codec functions, which append to it in file order. Shapes come from the same
// ModelOptions that add_model_keys() writes out, so the two must change together. stored_type()
// later picks the storage type for a spec from its role or from an override by name.
class SpecList {
 public:
  void add(std::string name, std::vector<I> ne, TensorRole role, TensorInit init, float gain,
           I fan_in) {
    specs_.push_back({std::move(name), std::move(ne), role, init, gain, fan_in});
  }
  // Each output sums over `in` values, so that is the fan-in.
  void matrix(std::string name, I in, I out, TensorRole role, float gain = 1.0f) {
    add(std::move(name), {in, out}, role, TensorInit::Matrix, gain, in);
  }
  void vec(std::string name, I n, TensorInit init, float gain) {
    add(std::move(name), {n}, TensorRole::Vector, init, gain, n);
  }
  void bias(std::string name, I n) { vec(std::move(name), n, TensorInit::Small, 0.02f); }
  // A convolution record: prefix + ".weight" (k, c_in, c_out) and, with bias, prefix + ".bias".
  void conv(const std::string& prefix, I k, I c_in, I c_out, bool with_bias = true) {
    // One output value sums over the whole kernel and all input channels: k = 3 with 8 channels
    // gives a fan-in of 24.
    add(prefix + ".weight", {k, c_in, c_out}, TensorRole::Conv, TensorInit::Matrix, 1.0f, k * c_in);
    if (with_bias) bias(prefix + ".bias", c_out);
  }
  // Adds one transformer layer. Queries, keys and values share a single input projection, hence 3
  // * dim outputs: 96 for a width of 32. The two matrices that lead back to the layer's width get
  // half the gain. The matrices have no bias; only the norms do.
  void transformer_layer(const std::string& prefix, I dim, I ffn, TensorRole attention,
                         TensorRole feed_forward, bool layer_scales) {
    vec(prefix + ".norm1.weight", dim, TensorInit::NearOne, 0.05f);
    bias(prefix + ".norm1.bias", dim);
    vec(prefix + ".norm2.weight", dim, TensorInit::NearOne, 0.05f);
    bias(prefix + ".norm2.bias", dim);
    matrix(prefix + ".self_attn.in_proj.weight", dim, 3 * dim, attention);
    matrix(prefix + ".self_attn.out_proj.weight", dim, dim, attention, 0.5f);
    matrix(prefix + ".linear1.weight", dim, ffn, feed_forward);
    matrix(prefix + ".linear2.weight", ffn, dim, feed_forward, 0.5f);
    if (layer_scales) {
      vec(prefix + ".layer_scale_1.scale", dim, TensorInit::Constant, 0.1f);
      vec(prefix + ".layer_scale_2.scale", dim, TensorInit::Constant, 0.1f);
    }
  }
  // Moves the list out, so call it once, after the last add.
  std::vector<TensorSpec> take() { return std::move(specs_); }

 private:
  std::vector<TensorSpec> specs_;
};

std::string at(const std::string& prefix, I index) { return prefix + std::to_string(index); }

I pow2(std::size_t n) { return I{1} << n; }

// Integer division could reach zero for narrow layers, so one channel is the floor: 8 / 2 gives 4,
// but 1 / 2 gives 1. compress must not be zero.
I hidden_channels(I channels, std::uint32_t compress) {
  return std::max<I>(1, channels / compress);
}

void latent_lm(SpecList& s, const ModelOptions& o, I vocab) {
  const I dim = o.dim;
  // One row per token, so vocab must equal the length of the token list in the keys.
  s.matrix("latent_lm.conditioner.embed.weight", dim, vocab, TensorRole::Embedding);
  s.matrix("latent_lm.input_linear.weight", o.ldim, dim, TensorRole::LmProjection);
  // The same option is written as a key, so the flag and the tensor's presence agree unless one of
  // them is omitted on purpose.
  if (o.bos_before_voice) s.vec("latent_lm.bos_before_voice", dim, TensorInit::Small, 0.5f);
  s.matrix("latent_lm.speaker_proj_weight", o.inner_dim, dim, TensorRole::LmProjection);
  s.vec("latent_lm.emb_mean", o.ldim, TensorInit::Small, 0.1f);
  s.vec("latent_lm.emb_std", o.ldim, TensorInit::NearOne, 0.2f);
  s.vec("latent_lm.out_norm.weight", dim, TensorInit::NearOne, 0.05f);
  s.bias("latent_lm.out_norm.bias", dim);
  // A tiny weight keeps the end-of-speech logit within about 0.01 of the bias.
  s.add("latent_lm.out_eos.weight", {dim, 1}, TensorRole::Vector, TensorInit::Small,
        0.01f / static_cast<float>(dim), dim);
  // With so small a weight, this constant practically decides the end-of-speech logit.
  s.vec("latent_lm.out_eos.bias", 1, TensorInit::Constant, o.eos_bias);
  for (I i = 0; i < o.n_layers; ++i) {
    s.transformer_layer(at("latent_lm.transformer.layers.", i), dim, o.ffn_dim,
                        TensorRole::LmAttention, TensorRole::LmFeedForward, false);
  }
}

void flow_head(SpecList& s, const ModelOptions& o) {
  const std::string p = "latent_lm.flow_net.";
  const I d = o.head_dim;
  s.matrix(p + "cond_embed.weight", o.dim, d, TensorRole::Flow);
  s.bias(p + "cond_embed.bias", d);
  s.matrix(p + "input_proj.weight", o.ldim, d, TensorRole::Flow);
  s.bias(p + "input_proj.bias", d);
  for (I i = 0; i < o.n_time_conds; ++i) {
    const std::string t = at(p + "time_embed.", i);
    s.vec(t + ".freqs", o.time_freqs, TensorInit::Freqs, 1.0f);
    // The input holds two values per frequency, the usual cosine and sine pair: 128 frequencies
    // give 256 inputs.
    s.matrix(t + ".mlp.0.weight", 2 * I{o.time_freqs}, d, TensorRole::Flow);
    s.bias(t + ".mlp.0.bias", d);
    s.matrix(t + ".mlp.2.weight", d, d, TensorRole::Flow);
    s.bias(t + ".mlp.2.bias", d);
    s.vec(t + ".mlp.3.alpha", d, TensorInit::NearOne, 0.05f);
  }
  for (I i = 0; i < o.head_depth; ++i) {
    const std::string r = at(p + "res_blocks.", i);
    s.vec(r + ".in_ln.weight", d, TensorInit::NearOne, 0.05f);
    s.bias(r + ".in_ln.bias", d);
    s.matrix(r + ".mlp.0.weight", d, d, TensorRole::Flow);
    s.bias(r + ".mlp.0.bias", d);
    s.matrix(r + ".mlp.2.weight", d, d, TensorRole::Flow, 0.5f);
    s.bias(r + ".mlp.2.bias", d);
    // Three groups of d values modulate each block, normally shift, scale and gate. The final
    // layer below has no gate and takes two groups.
    s.matrix(r + ".adaLN_modulation.1.weight", d, 3 * d, TensorRole::Flow, 0.5f);
    s.bias(r + ".adaLN_modulation.1.bias", 3 * d);
  }
  s.matrix(p + "final_layer.adaLN_modulation.1.weight", d, 2 * d, TensorRole::Flow, 0.5f);
  s.bias(p + "final_layer.adaLN_modulation.1.bias", 2 * d);
  s.matrix(p + "final_layer.linear.weight", d, o.ldim, TensorRole::Flow, 0.5f);
  s.bias(p + "final_layer.linear.bias", o.ldim);
}

void codec_transformer(SpecList& s, const ModelOptions& o, const std::string& prefix) {
  for (I i = 0; i < o.tfm_layers; ++i) {
    s.transformer_layer(at(prefix, i), o.tfm_dim, o.tfm_ffn_dim, TensorRole::CodecMatrix,
                        TensorRole::CodecMatrix, true);
  }
}

// Starts at n_filters * 2^stages channels and halves them at each stage, so the halving is exact
// and ends at n_filters. With 4 filters and ratios 4, 2 the widths run 16, 8, 4.
void decoder(SpecList& s, const ModelOptions& o) {
  const std::string p = "codec.decoder.model.";
  const std::size_t stages = o.ratios.size();
  const I units = o.n_residual_layers;
  I channels = o.n_filters * pow2(stages);
  s.conv(at(p, 0) + ".conv", o.kernel_size, o.outer_dim, channels);
  for (std::size_t i = 0; i < stages; ++i) {
    // A stage takes units + 2 indices: an activation, the transposed convolution and the residual
    // units. With one unit, the transposed convolutions sit at 2 and 5, the residuals at 3 and 6,
    // and the last convolution at 8; 1, 4 and 7 belong to activations.
    const I base = static_cast<I>(i) * (units + 2);
    const I ratio = o.ratios[i];
    const I out = channels / 2;
    const std::string tr = at(p, 2 + base) + ".convtr";
    // The kernel is twice the upsampling ratio, so two kernel placements overlap on each output
    // sample, giving a fan-in of 2 * channels. A ratio of 4 gives a kernel of 8.
    s.add(tr + ".weight", {2 * ratio, out, channels}, TensorRole::Conv, TensorInit::Matrix, 1.0f,
          std::max<I>(1, channels * 2));
    s.bias(tr + ".bias", out);
    for (I j = 0; j < units; ++j) {
      const std::string u = at(p, 3 + base + j);
      const I hidden = hidden_channels(out, o.compress);
      s.conv(u + ".block.1.conv", o.residual_kernel_size, out, hidden);
      // Returns to `out` channels so that the result can be added to the unit's input. This kernel
      // size is an option here, while the encoder fixes it at 1.
      s.conv(u + ".block.3.conv", o.decoder_residual_second_kernel, hidden, out);
    }
    channels = out;
  }
  const std::string last = at(p, 2 + static_cast<I>(stages) * (units + 2)) + ".conv";
  s.add(last + ".weight", {o.last_kernel_size, channels, 1}, TensorRole::Conv, TensorInit::Matrix, o.output_gain,
        o.last_kernel_size * channels);
  s.bias(last + ".bias", 1);
}

// Mirrors the decoder: one audio channel in, and the width doubles at each stage after the
// residual units. With one unit, the residuals sit at 1 and 4, the strided convolutions at 3 and
// 6, and the last convolution at 8.
void encoder(SpecList& s, const ModelOptions& o) {
  const std::string p = "codec.encoder.model.";
  const std::size_t stages = o.ratios.size();
  const I units = o.n_residual_layers;
  I channels = o.n_filters;
  s.conv(at(p, 0) + ".conv", o.kernel_size, 1, channels);
  for (std::size_t i = 0; i < stages; ++i) {
    const I base = static_cast<I>(i) * (units + 2);
    // The ratios are listed in decoder order, so the encoder walks them backwards: 8, 6, 5, 4 is
    // used as 4, 5, 6, 8.
    const I ratio = o.ratios[stages - 1 - i];
    for (I j = 0; j < units; ++j) {
      const std::string u = at(p, 1 + base + j);
      const I hidden = hidden_channels(channels, o.compress);
      s.conv(u + ".block.1.conv", o.residual_kernel_size, channels, hidden);
      s.conv(u + ".block.3.conv", 1, hidden, channels);
    }
    s.conv(at(p, 2 + base + units) + ".conv", 2 * ratio, channels, 2 * channels);
    channels *= 2;
  }
  s.conv(at(p, 2 + static_cast<I>(stages) * (units + 2)) + ".conv", o.last_kernel_size, channels,
         o.codec_dimension);
}

// Finds how many codec steps make up one frame: 24000 Hz / hop 960 / 12.5 frames per second = 2.
// Without a positive hop and frame rate it falls back to 1.
I downsample_stride(const ModelOptions& o) {
  I hop = 1;
  for (std::int32_t r : o.ratios) hop *= r;
  if (hop <= 0 || o.frame_rate <= 0.0f) return 1;
  const float stride = static_cast<float>(o.sample_rate) / static_cast<float>(hop) / o.frame_rate;
  // Rounds to nearest, since a float quotient just under 2 would otherwise be cut to 1.
  return std::max<I>(1, static_cast<I>(std::lround(stride)));
}

void codec(SpecList& s, const ModelOptions& o) {
  const I up = downsample_stride(o);
  s.matrix("codec.quantizer.output_proj.weight", o.ldim, o.outer_dim, TensorRole::CodecMatrix);
  // The middle size of 1 makes this a per-channel kernel, so only the two overlapping placements
  // feed an output, hence a fan-in of 2.
  s.add("codec.upsample.convtr.convtr.weight", {2 * up, 1, o.outer_dim}, TensorRole::Conv,
        TensorInit::Matrix, 1.0f, 2);
  codec_transformer(s, o, "codec.decoder_transformer.transformer.layers.");
  decoder(s, o);
  encoder(s, o);
  codec_transformer(s, o, "codec.encoder_transformer.transformer.layers.");
  // Its output width, inner_dim, is the input width of latent_lm.speaker_proj_weight.
  s.conv("codec.downsample.conv.conv", 2 * up, o.tfm_dim, o.inner_dim, false);
  s.vec("latent_lm.bos_emb", o.ldim, TensorInit::Small, 0.5f);
}

}  // namespace

std::vector<TensorSpec> model_tensor_specs(const ModelOptions& options) {
  SpecList s;
  // Makes the same choice as add_model_keys(): an empty token list means the default vocabulary,
  // 339 rows.
  const auto vocab = static_cast<I>(options.tokens.empty() ? default_vocabulary().tokens.size()
                                                           : options.tokens.size());
  latent_lm(s, options, vocab);
  flow_head(s, options);
  codec(s, options);
  return s.take();
}

// An override by exact tensor name wins over the type for the role.
DType stored_type(const ModelOptions& options, const TensorSpec& tensor) {
  if (const auto it = options.type_overrides.find(tensor.name); it != options.type_overrides.end()) {
    return it->second;
  }
  const TensorTypes& t = options.types;
  switch (tensor.role) {
    case TensorRole::Embedding: return t.embedding;
    case TensorRole::LmAttention: return t.lm_attention;
    case TensorRole::LmFeedForward: return t.lm_feed_forward;
    case TensorRole::LmProjection: return t.lm_projection;
    case TensorRole::Flow: return t.flow;
    case TensorRole::CodecMatrix: return t.codec_matrix;
    case TensorRole::Conv: return t.conv;
    case TensorRole::Vector: return t.vector;
  }
  // A role without a case above is stored with the vector type.
  return t.vector;
}

}  // namespace qv::testing
