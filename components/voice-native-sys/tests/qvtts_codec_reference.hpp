// qv/voice_native_sys/qvtts_codec_reference.hpp - float64 reference of the Codec over a whole
// signal from silence. Decoder: denormalise, project, channel-wise upsample, the windowed
// transformer, then the convolution stages with their residual units, every convolution causal.
// Encoder: the convolution stages, the windowed transformer, the downsampling convolution (its
// padding repeats the first frame) and the speaker projection.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "qvtts_flow_reference.hpp"

namespace qv::voice_native_sys::reference {

// Sizes shared by the decoder and encoder references. It is an aggregate filled by position, so
// reordering fields means changing each initialiser too. Channel counts inside the convolution
// stages are not kept here; they are read from the weight tensors.
struct CodecShape {
  // window counts the query itself, and residual_units is the number per stage, not in total.
  std::size_t ldim, channels, upsample_stride, window, n_heads, tfm_layers, residual_units, dilation_base;
  double max_period;
  // Upsampling factors in decoder order; codec_encode walks them backwards.
  std::vector<int> ratios;
};

// expm1 keeps precision for small negative x, where exp(x) - 1 would cancel.
inline double elu(double x) { return x > 0.0 ? x : std::expm1(x); }

// Takes its argument by value, so the caller's signal survives; the residual units add to that
// untouched x afterwards.
inline Vec elu(Vec x) {
  for (double& v : x) v = elu(v);
  return x;
}

// [time, channels] (time fastest) -> [channels, time] (channels fastest) and back.
inline Vec swap_axes(const Vec& x, std::size_t fast, std::size_t slow) {
  // With fast = 2 and slow = 3, {a0, a1, b0, b1, c0, c1} becomes {a0, b0, c0, a1, b1, c1}. Calling
  // it again with the two sizes exchanged restores the input. x must hold exactly fast * slow
  // values.
  Vec y(x.size());
  for (std::size_t s = 0; s < slow; ++s) {
    for (std::size_t f = 0; f < fast; ++f) y[f * slow + s] = x[s * fast + f];
  }
  return y;
}

// Causal convolution of a stride-1 signal [time, c_in] with zeros in front.
inline Vec causal(const GgufFile& file, const std::string& prefix, const Vec& x, std::size_t c_in,
                  std::int64_t dilation) {
  const Vec kernel = tensor(file, prefix + ".weight");
  const TensorInfo* info = file.find_tensor(prefix + ".weight");
  // The weight's shape supplies the kernel length in ne[0] and the output channels in ne[2], so
  // only the input channels need passing.
  const auto k = info->ne[0];
  const auto c_out = info->ne[2];
  // Padding (k - 1) * dilation in front keeps the length and lets output i depend on inputs up to
  // i only. With k = 3 and dilation 2 that is 4 zeros.
  return conv(kernel, tensor(file, prefix + ".bias"), x, static_cast<std::int64_t>(c_in), c_out, 1, dilation,
              (k - 1) * dilation, false);
}

// Module 0 is the first convolution, and each stage then takes units + 2 indices. With one unit
// and four stages the transposed convolutions are 2, 5, 8 and 11, the units 3, 6, 9 and 12, and
// the last convolution 14. The indices skipped are the places where the code applies elu.
inline std::string decoder_module(std::size_t index) { return "codec.decoder.model." + std::to_string(index); }

// Samples of `frames` latents (ldim each, frame after frame) decoded from a silent start.
inline Vec codec_decode(const GgufFile& f, const CodecShape& s, const std::vector<float>& latents) {
  const std::size_t n = latents.size() / s.ldim;
  const std::size_t t_up = n * s.upsample_stride;
  const Vec std_dev = tensor(f, "latent_lm.emb_std");
  const Vec mean = tensor(f, "latent_lm.emb_mean");
  const Vec proj = tensor(f, "codec.quantizer.output_proj.weight");
  const Vec kernel = tensor(f, "codec.upsample.convtr.convtr.weight");
  // The upsampling is channel-wise, with one kernel of k taps per channel, so the kernel's size
  // divided by the channels gives k.
  const std::size_t k = kernel.size() / s.channels;
  std::vector<Vec> columns(t_up, Vec(s.channels, 0.0));
  for (std::size_t t = 0; t < n; ++t) {
    Vec x(s.ldim);
    // Undoes the normalisation of the latents before the projection widens them to the codec's
    // channels.
    for (std::size_t i = 0; i < s.ldim; ++i) x[i] = latents[t * s.ldim + i] * std_dev[i] + mean[i];
    const Vec y = matvec(proj, x);
    for (std::size_t c = 0; c < s.channels; ++c) {
      // Frame t adds its k taps from column t * stride on, so neighbours overlap when k is larger
      // than the stride. With stride 2, k = 4 and two frames, frame 0 fills columns 0 .. 3 and
      // frame 1 adds to 2 and 3; its last two taps fall past t_up and are dropped.
      for (std::size_t j = 0; j < k && t * s.upsample_stride + j < t_up; ++j) {
        columns[t * s.upsample_stride + j][c] += kernel[j + k * c] * y[c];
      }
    }
  }
  std::vector<std::int64_t> pos(t_up);
  for (std::size_t i = 0; i < t_up; ++i) pos[i] = static_cast<std::int64_t>(i);
  const auto window = static_cast<std::int64_t>(s.window);
  // A query sees itself and the window - 1 positions before it, the same rule the decoder mask
  // test checks. With window 250, position 300 sees 51 .. 300.
  const LayerSetup setup{static_cast<int>(s.n_heads), s.max_period, false,
                         [window](std::int64_t q, std::int64_t key) { return key <= q && q - key < window; }};
  for (std::size_t l = 0; l < s.tfm_layers; ++l) {
    // Each layer gets an empty history because the whole signal goes through in one run and
    // nothing precedes it.
    History history;
    columns = run_layer(layer(f, "codec.decoder_transformer.transformer.layers." + std::to_string(l)), columns, pos,
                        history, setup);
  }
  Vec flat;
  for (const Vec& c : columns) flat.insert(flat.end(), c.begin(), c.end());
  // The transformer works on one vector per time step, while the convolutions need time fastest.
  Vec x = swap_axes(flat, s.channels, t_up);
  // Taken from the weight: ne[1] is the input width and ne[2] the output width. From here on
  // channels and time must always describe x, since the flat vector does not carry its shape.
  std::size_t channels = static_cast<std::size_t>(f.find_tensor(decoder_module(0) + ".conv.weight")->ne[1]);
  x = causal(f, decoder_module(0) + ".conv", x, channels, 1);
  channels = static_cast<std::size_t>(f.find_tensor(decoder_module(0) + ".conv.weight")->ne[2]);
  std::size_t time = t_up;
  const std::size_t units = s.residual_units;
  for (std::size_t st = 0; st < s.ratios.size(); ++st) {
    const std::string tr = decoder_module(2 + st * (units + 2)) + ".convtr";
    const TensorInfo* info = f.find_tensor(tr + ".weight");
    // In a transposed convolution's weight the output channels are in ne[1], not in ne[2] as for
    // the plain convolutions.
    const auto c_out = static_cast<std::size_t>(info->ne[1]);
    const auto stride = static_cast<std::size_t>(s.ratios[st]);
    const Vec frames = swap_axes(elu(x), time, channels);
    const Vec full = conv_transpose(tensor(f, tr + ".weight"), frames, static_cast<std::int64_t>(channels),
                                    static_cast<std::int64_t>(c_out), static_cast<std::int64_t>(stride));
    // The full result can run past time * stride, because the last frame's kernel reaches beyond
    // it. Only the first time * stride samples of each channel are kept: time 3 and stride 4 keep
    // 12. full_len is still needed to find where each channel starts.
    const std::size_t full_len = full.size() / c_out;
    const Vec bias = tensor(f, tr + ".bias");
    x.assign(time * stride * c_out, 0.0);
    for (std::size_t o = 0; o < c_out; ++o) {
      for (std::size_t i = 0; i < time * stride; ++i) {
        // conv_transpose is not given the bias, so it is added here; an empty bias counts as zero.
        x[o * time * stride + i] = full[o * full_len + i] + (bias.empty() ? 0.0 : bias[o]);
      }
    }
    time *= stride;
    channels = c_out;
    // The dilation starts over in each stage and grows by dilation_base per unit; base 2 gives 1,
    // 2, 4.
    std::int64_t dilation = 1;
    for (std::size_t u = 0; u < units; ++u) {
      const std::string unit = decoder_module(3 + st * (units + 2) + u);
      Vec h = causal(f, unit + ".block.1.conv", elu(x), channels, dilation);
      // The first convolution keeps the length, so dividing by time yields the unit's inner
      // channel count.
      const auto mid = h.size() / time;
      h = causal(f, unit + ".block.3.conv", elu(h), mid, 1);
      // The second convolution must bring the width back to channels, or this element-wise sum
      // would not line up.
      for (std::size_t i = 0; i < x.size(); ++i) x[i] += h[i];
      dilation *= static_cast<std::int64_t>(s.dilation_base);
    }
  }
  return causal(f, decoder_module(2 + s.ratios.size() * (units + 2)) + ".conv", elu(x), channels, 1);
}

// Causal convolution of [time, c_in] with (k - 1) d - s + 1 steps in front (copies of the first
// step with `replicate`, zeros without).
inline Vec strided_causal(const GgufFile& file, const std::string& prefix, const Vec& x, std::size_t c_in,
                          std::int64_t stride, std::int64_t dilation, bool replicate) {
  const TensorInfo* info = file.find_tensor(prefix + ".weight");
  const auto k = info->ne[0];
  // This padding yields floor(time / stride) outputs once time reaches the stride. With k = 4,
  // stride 2 and dilation 1 it is 2, and 8 steps become (8 + 2 - 4) / 2 + 1 = 4. With stride 1 it
  // equals the padding in causal.
  return conv(tensor(file, prefix + ".weight"), tensor(file, prefix + ".bias"), x, static_cast<std::int64_t>(c_in),
              info->ne[2], stride, dilation, (k - 1) * dilation - stride + 1, replicate);
}

// A stage here has its residual units first and its strided convolution last. With one unit per
// stage the units are 1, 4, 7 and the strided convolutions 3, 6, 9, again with elu at the skipped
// indices.
inline std::string encoder_module(std::size_t index) { return "codec.encoder.model." + std::to_string(index); }

// Prompt frames (E x flow.dim, frame after frame) of `samples` at the model's rate.
inline Vec codec_encode(const GgufFile& f, const CodecShape& s, const std::vector<float>& samples,
                        std::size_t tfm_dim, std::size_t downsample_stride) {
  Vec x(samples.begin(), samples.end());
  x = strided_causal(f, encoder_module(0) + ".conv", x, 1, 1, 1, false);
  std::size_t channels = static_cast<std::size_t>(f.find_tensor(encoder_module(0) + ".conv.weight")->ne[2]);
  const std::size_t units = s.residual_units;
  const std::size_t stages = s.ratios.size();
  for (std::size_t st = 0; st < stages; ++st) {
    std::int64_t dilation = 1;
    for (std::size_t u = 0; u < units; ++u) {
      const std::string unit = encoder_module(1 + st * (units + 2) + u);
      // Recomputed for each unit because the strided convolution at the end of a stage shortens x.
      const std::size_t time = x.size() / channels;
      Vec h = strided_causal(f, unit + ".block.1.conv", elu(x), channels, 1, dilation, false);
      h = strided_causal(f, unit + ".block.3.conv", elu(h), h.size() / time, 1, 1, false);
      for (std::size_t i = 0; i < x.size(); ++i) x[i] += h[i];
      dilation *= static_cast<std::int64_t>(s.dilation_base);
    }
    const std::string conv_name = encoder_module(2 + st * (units + 2) + units) + ".conv";
    // The ratios run in reverse of the decoder: {6, 5, 4} would downsample by 4, then 5, then 6.
    x = strided_causal(f, conv_name, elu(x), channels, s.ratios[stages - 1 - st], 1, false);
    channels = static_cast<std::size_t>(f.find_tensor(conv_name + ".weight")->ne[2]);
  }
  x = strided_causal(f, encoder_module(2 + stages * (units + 2)) + ".conv", elu(x), channels, 1, 1, false);
  // Holds only if the last convolution puts out exactly tfm_dim channels.
  const std::size_t t = x.size() / tfm_dim;
  const Vec rows = swap_axes(x, t, tfm_dim);
  std::vector<Vec> columns;
  std::vector<std::int64_t> pos;
  for (std::size_t i = 0; i < t; ++i) {
    columns.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(i * tfm_dim),
                         rows.begin() + static_cast<std::ptrdiff_t>((i + 1) * tfm_dim));
    // Positions count from 0 at the start of the prompt, one per column.
    pos.push_back(static_cast<std::int64_t>(i));
  }
  const auto window = static_cast<std::int64_t>(s.window);
  const LayerSetup setup{static_cast<int>(s.n_heads), s.max_period, false,
                         [window](std::int64_t q, std::int64_t key) { return key <= q && q - key < window; }};
  for (std::size_t l = 0; l < s.tfm_layers; ++l) {
    History history;
    columns = run_layer(layer(f, "codec.encoder_transformer.transformer.layers." + std::to_string(l)), columns, pos,
                        history, setup);
  }
  Vec flat;
  for (const Vec& c : columns) flat.insert(flat.end(), c.begin(), c.end());
  // The only convolution here that pads with copies of the first step; the ones before it pad with
  // zeros.
  const Vec down = strided_causal(f, "codec.downsample.conv.conv", swap_axes(flat, tfm_dim, t), tfm_dim,
                                  static_cast<std::int64_t>(downsample_stride), 1, true);
  const std::size_t inner = static_cast<std::size_t>(f.find_tensor("codec.downsample.conv.conv.weight")->ne[2]);
  const std::size_t e = down.size() / inner;
  const Vec frames = swap_axes(down, e, inner);
  const Vec proj = tensor(f, "latent_lm.speaker_proj_weight");
  Vec out;
  for (std::size_t i = 0; i < e; ++i) {
    const Vec row(frames.begin() + static_cast<std::ptrdiff_t>(i * inner),
                  frames.begin() + static_cast<std::ptrdiff_t>((i + 1) * inner));
    // Each downsampled frame is projected on its own and without a bias, then appended, which
    // gives the frame after frame layout.
    const Vec y = matvec(proj, row);
    out.insert(out.end(), y.begin(), y.end());
  }
  return out;
}

}  // namespace qv::voice_native_sys::reference
