// qv/voice_native_sys/qvtts/weights.cpp - which tensors a model has, in loading order, and the
// one upload into the backend.
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/engine_log_impl.hpp"
#include "qvtts/weight_loader_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

using I = std::int64_t;

// Joins without a separator, so the prefix must end in its own dot: "codec.decoder.model." and 3
// give "codec.decoder.model.3".
std::string at(const char* prefix, I index) { return prefix + std::to_string(index); }

// Shapes are written input width first. input_linear thus goes from ldim to the model width, and
// speaker_proj from inner_dim, the width the downsample convolution produces, to that same width.
void latent_lm(WeightLoader& l, ModelWeights& w, const Hparams& hp, I vocab) {
  const I dim = hp.flow_dim;
  w.embed = l.as_stored("latent_lm.conditioner.embed.weight", {dim, vocab});
  w.input_linear = l.as_stored("latent_lm.input_linear.weight", {hp.ldim, dim});
  // Looked up only when the hyperparameters ask for it, and then required.
  if (hp.bos_before_voice) w.bos_before_voice = l.f32("latent_lm.bos_before_voice", {dim});
  w.speaker_proj = l.as_stored("latent_lm.speaker_proj_weight", {hp.inner_dim, dim});
  w.emb_mean = l.f32("latent_lm.emb_mean", {hp.ldim});
  w.emb_std = l.f32("latent_lm.emb_std", {hp.ldim});
  w.out_norm_weight = l.f32("latent_lm.out_norm.weight", {dim}, Presence::Optional);
  w.out_norm_bias = l.f32("latent_lm.out_norm.bias", {dim}, Presence::Optional);
  // A single vector of the model width with a one-value bias, so the product is one number per
  // frame.
  w.out_eos_weight = l.f32("latent_lm.out_eos.weight", {dim});
  w.out_eos_bias = l.f32("latent_lm.out_eos.bias", {1}, Presence::Optional);
  // Order matters: a layer's place in lm_layers is its index in the file. These layers load no
  // layer scales, unlike the codec's.
  for (I i = 0; i < hp.flow_n_layers; ++i) {
    w.lm_layers.push_back(l.transformer_layer(at("latent_lm.transformer.layers.", i), dim, hp.flow_ffn_dim, false));
  }
}

// Everything here runs at width d: conditioning enters from flow_dim, the latent from ldim, and
// final_linear returns to ldim. Weights keep their stored type; biases and norms go through f32,
// and a bias the file lacks becomes null.
void flow_head(WeightLoader& l, ModelWeights& w, const Hparams& hp) {
  const std::string p = "latent_lm.flow_net.";
  const I d = hp.head_dim;
  const auto opt = Presence::Optional;
  w.cond_embed_weight = l.as_stored(p + "cond_embed.weight", {hp.flow_dim, d});
  w.cond_embed_bias = l.f32(p + "cond_embed.bias", {d}, opt);
  w.input_proj_weight = l.as_stored(p + "input_proj.weight", {hp.ldim, d});
  w.input_proj_bias = l.f32(p + "input_proj.bias", {d}, opt);
  for (I i = 0; i < hp.n_time_conds; ++i) {
    const std::string t = p + "time_embed." + std::to_string(i);
    TimeEmbedder e;
    // Must come before mlp.0, whose input width is twice the number of frequencies found: 128
    // frequencies require 256 inputs. Being required, freqs cannot be null when it is read.
    e.freqs = l.f32(t + ".freqs", {kAny});
    e.mlp0_weight = l.as_stored(t + ".mlp.0.weight", {2 * e.freqs->ne[0], d});
    e.mlp0_bias = l.f32(t + ".mlp.0.bias", {d}, opt);
    e.mlp2_weight = l.as_stored(t + ".mlp.2.weight", {d, d});
    e.mlp2_bias = l.f32(t + ".mlp.2.bias", {d}, opt);
    e.alpha = l.f32(t + ".mlp.3.alpha", {d});
    w.time_embedders.push_back(e);
  }
  for (I i = 0; i < hp.head_depth; ++i) {
    const std::string r = p + "res_blocks." + std::to_string(i);
    FlowResBlock b;
    b.in_ln_weight = l.f32(r + ".in_ln.weight", {d}, opt);
    b.in_ln_bias = l.f32(r + ".in_ln.bias", {d}, opt);
    b.mlp0_weight = l.as_stored(r + ".mlp.0.weight", {d, d});
    b.mlp0_bias = l.f32(r + ".mlp.0.bias", {d}, opt);
    b.mlp2_weight = l.as_stored(r + ".mlp.2.weight", {d, d});
    b.mlp2_bias = l.f32(r + ".mlp.2.bias", {d}, opt);
    // Three values of width d per block, against two for the final layer.
    b.ada_weight = l.as_stored(r + ".adaLN_modulation.1.weight", {d, 3 * d});
    b.ada_bias = l.f32(r + ".adaLN_modulation.1.bias", {3 * d}, opt);
    w.res_blocks.push_back(b);
  }
  w.final_ada_weight = l.as_stored(p + "final_layer.adaLN_modulation.1.weight", {d, 2 * d});
  w.final_ada_bias = l.f32(p + "final_layer.adaLN_modulation.1.bias", {2 * d}, opt);
  w.final_linear_weight = l.as_stored(p + "final_layer.linear.weight", {d, hp.ldim});
  w.final_linear_bias = l.f32(p + "final_layer.linear.bias", {hp.ldim}, opt);
}

// Shared by the codec's encoder and decoder, which differ only in prefix. Layer scales are asked
// for but optional, so a file without them still loads.
void codec_transformer(WeightLoader& l, std::vector<TransformerLayerWeights>& out, const char* prefix,
                       const Hparams& hp) {
  for (I i = 0; i < hp.tfm_n_layers; ++i)
    out.push_back(l.transformer_layer(at(prefix, i), hp.tfm_dim, hp.tfm_ffn_dim, true));
}

// dilation_base to the power unit: with base 2, units 0, 1, 2, 3 get 1, 2, 4, 8. Unit 0 is not
// dilated whatever the base.
int dilation_of(const Hparams& hp, I unit) {
  I d = 1;
  for (I j = 0; j < unit; ++j) d *= hp.dilation_base;
  return static_cast<int>(d);
}

// channels carries the output count of each convolution to the check of the next, so a file whose
// layers do not fit together fails at the first wrong tensor, by name.
void decoder(WeightLoader& l, ModelWeights& w, const Hparams& hp) {
  const char* p = "codec.decoder.model.";
  const int units = static_cast<int>(hp.n_residual_layers);
  const int stages = static_cast<int>(hp.ratios.size());
  w.decoder_first = l.conv(at(p, 0) + ".conv", 1, 1, true, {kAny, hp.outer_dim, kAny});
  I channels = w.decoder_first.c_out;
  for (int i = 0; i < stages; ++i) {
    Stage s;
    // The stage's upsampling convolution comes before its residual units, so channels is updated
    // in between and the units are checked against the new count.
    s.conv = l.conv_transpose(at(p, decoder_convtr_index(i, units)) + ".convtr", hp.ratios[static_cast<std::size_t>(i)],
                              channels);
    channels = s.conv.c_out;
    for (int j = 0; j < units; ++j) {
      s.units.push_back(l.residual_unit(at(p, decoder_unit_index(i, j, units)), dilation_of(hp, j), channels));
    }
    w.decoder_stages.push_back(std::move(s));
  }
  // Ends in one channel, matching the single input channel of the encoder's first convolution.
  w.decoder_last = l.conv(at(p, last_conv_index(stages, units)) + ".conv", 1, 1, true, {kAny, channels, 1});
}

void encoder(WeightLoader& l, ModelWeights& w, const Hparams& hp) {
  const char* p = "codec.encoder.model.";
  const int units = static_cast<int>(hp.n_residual_layers);
  const int stages = static_cast<int>(hp.ratios.size());
  w.encoder_first = l.conv(at(p, 0) + ".conv", 1, 1, true, {kAny, 1, kAny});
  I channels = w.encoder_first.c_out;
  for (int i = 0; i < stages; ++i) {
    Stage s;
    // Here the units come first, at the channel count entering the stage; the strided convolution
    // after them sets the count for the next stage.
    for (int j = 0; j < units; ++j) {
      s.units.push_back(l.residual_unit(at(p, encoder_unit_index(i, j, units)), dilation_of(hp, j), channels));
    }
    // The encoder walks the ratios backwards, mirroring the decoder: with ratios 8, 6, 5 its
    // stages get strides 5, 6, 8.
    const int ratio = hp.ratios[static_cast<std::size_t>(stages - 1 - i)];
    s.conv = l.conv(at(p, encoder_conv_index(i, units)) + ".conv", ratio, 1, true, {kAny, channels, kAny});
    channels = s.conv.c_out;
    w.encoder_stages.push_back(std::move(s));
  }
  // The output width is fixed to tfm_dim, which the encoder's transformer layers are loaded with.
  w.encoder_last = l.conv(at(p, last_conv_index(stages, units)) + ".conv", 1, 1, true, {kAny, channels, hp.tfm_dim});
}

void upload_all(ModelWeights& w, Backend& backend) {
  // One allocation covers the tensors in the context, so all of them must be registered before
  // this call.
  auto buffer = backend.alloc_ctx_tensors(*w.ctx);
  if (!buffer) {
    qvt_log(QVT_LOG_ERROR, "[WeightCtx] FATAL: failed to allocate backend buffer");
    qvt_throw("[Model] weight allocation failed");
  }
  // Kept in the weights so that the tensors' memory lives as long as they do.
  w.buffer = std::move(*buffer);
  std::size_t total = 0;
  for (const PendingUpload& u : w.uploads) {
    // Weights flagged by WeightLoader::matrix go through matrix_set, where the backend may choose
    // its own layout; the rest are copied byte for byte from offset 0.
    const Status set = u.matrix ? backend.matrix_set(*u.tensor, u.source) : backend.tensor_set(*u.tensor, u.source, 0, u.bytes);
    if (set != Status::Success) {
      qvt_throw("[Model] upload of '%s' failed", std::string(tensor_name(*u.tensor)).c_str());
    }
    total += u.bytes;
  }
  qvt_log(QVT_LOG_INFO, "[WeightCtx] Loaded %zu tensors, %.1f MB into backend", w.uploads.size(),
          static_cast<double>(total) / 1048576.0);
  // Only now may the sources go: until the loop ended, the queue pointed into these host buffers
  // and the file. clear alone would keep the queue's storage, hence shrink_to_fit.
  w.uploads.clear();
  w.uploads.shrink_to_fit();
  w.host_buffers.clear();
  w.host_buffers.shrink_to_fit();
}

}  // namespace

void load_weights(ModelWeights& w, const Hparams& hp, std::size_t vocab_size, const GgufFile& file, Backend& backend) {
  // Tensors are registered at most once per file tensor, so the file's count is enough; 16 is
  // spare room.
  const std::size_t room = file.tensors().size() + 16;
  // The loader creates its tensors in this context, so it has to exist before the first
  // registration.
  w.ctx = std::make_unique<Context>(ContextParams{.max_tensors = room});
  w.uploads.reserve(room);
  WeightLoader l(w, file);
  latent_lm(l, w, hp, static_cast<I>(vocab_size));
  flow_head(l, w, hp);
  w.quantizer_out_proj = l.as_stored("codec.quantizer.output_proj.weight", {hp.ldim, hp.outer_dim});
  // One kernel per channel: the middle extent is 1 and the last is outer_dim.
  w.upsample_kernel = l.f32("codec.upsample.convtr.convtr.weight", {kAny, 1, hp.outer_dim});
  codec_transformer(l, w.decoder_transformer, "codec.decoder_transformer.transformer.layers.", hp);
  decoder(l, w, hp);
  encoder(l, w, hp);
  codec_transformer(l, w.encoder_transformer, "codec.encoder_transformer.transformer.layers.", hp);
  // Loaded without a bias; takes tfm_dim channels to inner_dim, which speaker_proj expects as its
  // input.
  w.downsample = l.conv("codec.downsample.conv.conv", hp.downsample_stride, 1, false, {kAny, hp.tfm_dim, hp.inner_dim});
  // Stays in host memory and is not queued for the backend, so WeightLoader's shape check does not
  // see it and the length is compared here.
  w.bos_emb = load_host_tensor(file, "latent_lm.bos_emb");
  if (w.bos_emb.size() != hp.ldim) {
    qvt_throw("[Model] tensor 'latent_lm.bos_emb' has %zu values but the model needs %u", w.bos_emb.size(), hp.ldim);
  }
  // Comes last, so a missing or misshapen tensor throws before any backend memory is allocated.
  // file must still be open, as many queued sources point into it.
  upload_all(w, backend);
}

}  // namespace qv::voice_native_sys::qvtts
