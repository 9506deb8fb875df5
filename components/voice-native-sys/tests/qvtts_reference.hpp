// qv/voice_native_sys/qvtts_reference.hpp - an independent float64 reference of the engine's
// building blocks, written from their formulas over plain arrays: layer norm, tanh GELU, rotary
// embedding of adjacent pairs, masked multi-head attention, the transformer layer with a cache
// of earlier positions, and the convolutions. Weights are read straight from the model file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys::reference {

using Vec = std::vector<double>;

// A tensor of the file as float64 in storage order; empty when the file lacks it.
inline Vec tensor(const GgufFile& file, const std::string& name) {
  const TensorInfo* info = file.find_tensor(name);
  if (info == nullptr) return {};
  std::vector<float> f(static_cast<std::size_t>(info->n_elements));
  type_traits(info->type)->to_float(file.tensor_data(*info).data(), f.data(), info->n_elements);
  return {f.begin(), f.end()};
}

// Largest |engine - reference| / (1 + |reference|) over values in the same order.
inline double max_relative_error(std::span<const float> got, const Vec& want) {
  EXPECT_EQ(got.size(), want.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    worst = std::max(worst, std::abs(got[i] - want[i]) / (1.0 + std::abs(want[i])));
  }
  return worst;
}

// y = W x for W stored [in, out] (in fastest).
inline Vec matvec(const Vec& w, const Vec& x) {
  const std::size_t in = x.size();
  const std::size_t out = w.size() / in;
  Vec y(out, 0.0);
  for (std::size_t o = 0; o < out; ++o) {
    double s = 0.0;
    for (std::size_t i = 0; i < in; ++i) s += w[i + in * o] * x[i];
    y[o] = s;
  }
  return y;
}

// (x - mean) / sqrt(population variance + eps), then the optional weight and bias.
inline Vec layer_norm(const Vec& x, const Vec& weight, const Vec& bias, double eps = 1e-5) {
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double var = 0.0;
  for (double v : x) var += (v - mean) * (v - mean);
  var /= static_cast<double>(x.size());
  Vec y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    y[i] = (x[i] - mean) / std::sqrt(var + eps);
    if (!weight.empty()) y[i] *= weight[i];
    if (!bias.empty()) y[i] += bias[i];
  }
  return y;
}

inline double gelu(double x) { return 0.5 * x * (1.0 + std::tanh(std::sqrt(2.0 / M_PI) * (x + 0.044715 * x * x * x))); }

inline void clamp_half(Vec& x) {
  for (double& v : x) v = std::clamp(v, -65504.0, 65504.0);
}

// Rotates the adjacent pairs of every head of `x` for position `pos`.
inline void rope(Vec& x, std::size_t head_dim, double pos, double base) {
  for (std::size_t h = 0; h < x.size() / head_dim; ++h) {
    for (std::size_t i = 0; i < head_dim / 2; ++i) {
      const double theta = pos * std::pow(base, -2.0 * static_cast<double>(i) / static_cast<double>(head_dim));
      double& a = x[h * head_dim + 2 * i];
      double& b = x[h * head_dim + 2 * i + 1];
      const double a0 = a;
      a = a0 * std::cos(theta) - b * std::sin(theta);
      b = a0 * std::sin(theta) + b * std::cos(theta);
    }
  }
}

struct Layer {
  Vec norm1_weight, norm1_bias, norm2_weight, norm2_bias, in_proj, out_proj, linear1, linear2, scale1, scale2;
};

inline Layer layer(const GgufFile& file, const std::string& prefix) {
  return {tensor(file, prefix + ".norm1.weight"),
          tensor(file, prefix + ".norm1.bias"),
          tensor(file, prefix + ".norm2.weight"),
          tensor(file, prefix + ".norm2.bias"),
          tensor(file, prefix + ".self_attn.in_proj.weight"),
          tensor(file, prefix + ".self_attn.out_proj.weight"),
          tensor(file, prefix + ".linear1.weight"),
          tensor(file, prefix + ".linear2.weight"),
          tensor(file, prefix + ".layer_scale_1.scale"),
          tensor(file, prefix + ".layer_scale_2.scale")};
}

// Keys (after rotary embedding) and values of the positions a layer has seen.
struct History {
  std::map<std::int64_t, std::pair<Vec, Vec>> rows;
};

struct LayerSetup {
  int n_heads;
  double max_period;
  bool clamp;
  std::function<bool(std::int64_t query, std::int64_t key)> visible;
};

// Runs new columns at the given positions through one layer; their keys and values join the
// history first, so each query sees every visible key, its own included.
inline std::vector<Vec> run_layer(const Layer& l, const std::vector<Vec>& xs, const std::vector<std::int64_t>& pos,
                                  History& history, const LayerSetup& s) {
  const std::size_t dim = xs.front().size();
  const std::size_t hd = dim / static_cast<std::size_t>(s.n_heads);
  std::vector<Vec> queries;
  for (std::size_t j = 0; j < xs.size(); ++j) {
    Vec qkv = matvec(l.in_proj, layer_norm(xs[j], l.norm1_weight, l.norm1_bias));
    if (s.clamp) clamp_half(qkv);
    Vec q(qkv.begin(), qkv.begin() + static_cast<std::ptrdiff_t>(dim));
    Vec k(qkv.begin() + static_cast<std::ptrdiff_t>(dim), qkv.begin() + static_cast<std::ptrdiff_t>(2 * dim));
    Vec v(qkv.begin() + static_cast<std::ptrdiff_t>(2 * dim), qkv.end());
    rope(q, hd, static_cast<double>(pos[j]), s.max_period);
    rope(k, hd, static_cast<double>(pos[j]), s.max_period);
    queries.push_back(std::move(q));
    history.rows[pos[j]] = {std::move(k), std::move(v)};
  }
  std::vector<Vec> out;
  for (std::size_t j = 0; j < xs.size(); ++j) {
    Vec att(dim, 0.0);
    for (std::size_t h = 0; h < static_cast<std::size_t>(s.n_heads); ++h) {
      std::vector<std::pair<double, const Vec*>> scores;
      double top = -INFINITY;
      for (const auto& [key_pos, kv] : history.rows) {
        if (!s.visible(pos[j], key_pos)) continue;
        double dot = 0.0;
        for (std::size_t i = 0; i < hd; ++i) dot += queries[j][h * hd + i] * kv.first[h * hd + i];
        dot /= std::sqrt(static_cast<double>(hd));
        top = std::max(top, dot);
        scores.push_back({dot, &kv.second});
      }
      double total = 0.0;
      for (auto& sc : scores) total += (sc.first = std::exp(sc.first - top));
      for (const auto& [p, value] : scores) {
        for (std::size_t i = 0; i < hd; ++i) att[h * hd + i] += p / total * (*value)[h * hd + i];
      }
    }
    Vec a = matvec(l.out_proj, att);
    Vec x = xs[j];
    for (std::size_t i = 0; i < dim; ++i) x[i] += a[i] * (l.scale1.empty() ? 1.0 : l.scale1[i]);
    if (s.clamp) clamp_half(x);
    Vec hidden = matvec(l.linear1, layer_norm(x, l.norm2_weight, l.norm2_bias));
    for (double& v : hidden) v = gelu(v);
    const Vec f = matvec(l.linear2, hidden);
    for (std::size_t i = 0; i < dim; ++i) x[i] += f[i] * (l.scale2.empty() ? 1.0 : l.scale2[i]);
    if (s.clamp) clamp_half(x);
    out.push_back(std::move(x));
  }
  return out;
}

// Convolution of x [time, c_in] (time fastest) by a kernel stored [k, c_in, c_out], after
// `left` values in front (`replicate`: copies of the first step, else zeros): [time', c_out].
inline Vec conv(const Vec& kernel, const Vec& bias, const Vec& x, std::int64_t c_in, std::int64_t c_out,
                std::int64_t stride, std::int64_t dilation, std::int64_t left, bool replicate) {
  const std::int64_t k = static_cast<std::int64_t>(kernel.size()) / (c_in * c_out);
  const std::int64_t t_in = static_cast<std::int64_t>(x.size()) / c_in + left;
  const std::int64_t t_out = (t_in - dilation * (k - 1) - 1) / stride + 1;
  const auto at = [&](std::int64_t c, std::int64_t t) {
    const std::int64_t src = t - left;
    const std::int64_t n = t_in - left;
    if (src < 0) return replicate ? x[static_cast<std::size_t>(c * n)] : 0.0;
    return x[static_cast<std::size_t>(c * n + src)];
  };
  Vec y(static_cast<std::size_t>(t_out * c_out), 0.0);
  for (std::int64_t o = 0; o < c_out; ++o) {
    for (std::int64_t t = 0; t < t_out; ++t) {
      double s = bias.empty() ? 0.0 : bias[static_cast<std::size_t>(o)];
      for (std::int64_t c = 0; c < c_in; ++c) {
        for (std::int64_t j = 0; j < k; ++j) {
          s += kernel[static_cast<std::size_t>(j + k * (c + c_in * o))] * at(c, t * stride + j * dilation);
        }
      }
      y[static_cast<std::size_t>(o * t_out + t)] = s;
    }
  }
  return y;
}

// Transposed convolution of frames x [c_in, T] (c_in fastest) by a kernel stored
// [k, c_out, c_in]: [(T - 1) stride + k, c_out], without bias.
inline Vec conv_transpose(const Vec& kernel, const Vec& x, std::int64_t c_in, std::int64_t c_out, std::int64_t stride) {
  const std::int64_t k = static_cast<std::int64_t>(kernel.size()) / (c_in * c_out);
  const std::int64_t frames = static_cast<std::int64_t>(x.size()) / c_in;
  const std::int64_t length = (frames - 1) * stride + k;
  Vec y(static_cast<std::size_t>(length * c_out), 0.0);
  for (std::int64_t t = 0; t < frames; ++t) {
    for (std::int64_t o = 0; o < c_out; ++o) {
      for (std::int64_t j = 0; j < k; ++j) {
        double s = 0.0;
        for (std::int64_t c = 0; c < c_in; ++c) {
          s += kernel[static_cast<std::size_t>(j + k * (o + c_out * c))] * x[static_cast<std::size_t>(c + c_in * t)];
        }
        y[static_cast<std::size_t>(o * length + t * stride + j)] += s;
      }
    }
  }
  return y;
}

// The reference LatentLM over a growing sequence: one history per layer.
class LatentReference {
 public:
  LatentReference(const GgufFile& file, std::uint32_t n_layers, int n_heads, double max_period, bool clamp = false)
      : setup_{n_heads, max_period, clamp,
               [](std::int64_t q, std::int64_t k) { return k <= q; }},
        history_(n_layers) {
    for (std::uint32_t i = 0; i < n_layers; ++i) {
      layers_.push_back(layer(file, "latent_lm.transformer.layers." + std::to_string(i)));
    }
  }

  // Runs rows at positions start.. through every layer; returns the last layer's outputs.
  std::vector<Vec> run(const std::vector<float>& rows, std::size_t dim, std::int64_t start) {
    std::vector<Vec> xs;
    std::vector<std::int64_t> pos;
    for (std::size_t j = 0; j < rows.size() / dim; ++j) {
      xs.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(j * dim),
                      rows.begin() + static_cast<std::ptrdiff_t>((j + 1) * dim));
      pos.push_back(start + static_cast<std::int64_t>(j));
    }
    for (std::size_t l = 0; l < layers_.size(); ++l) xs = run_layer(layers_[l], xs, pos, history_[l], setup_);
    return xs;
  }
  const History& history(std::size_t layer) const { return history_[layer]; }

 private:
  LayerSetup setup_;
  std::vector<Layer> layers_;
  std::vector<History> history_;
};

}  // namespace qv::voice_native_sys::reference
