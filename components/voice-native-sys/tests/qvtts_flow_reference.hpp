// qv/voice_native_sys/qvtts_flow_reference.hpp - float64 reference of one frame step after
// LatentLM: the output norm, the end-of-speech head, the time embedders, the flow head's adaLN
// blocks and its Euler steps; and the noise draw over std::mt19937.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qvtts_reference.hpp"

namespace qv::voice_native_sys::reference {

// An empty b means the layer has no bias and leaves x unchanged; otherwise b must be at least as
// long as x.
inline void add_to(Vec& x, const Vec& b) {
  if (b.empty()) return;
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += b[i];
}

inline Vec affine(const Vec& w, const Vec& x, const Vec& b) {
  Vec y = matvec(w, x);
  add_to(y, b);
  return y;
}

// For very negative x the exponential overflows to infinity and the quotient goes to zero, so the
// result stays finite.
inline double silu(double x) { return x / (1.0 + std::exp(-x)); }

inline Vec silu(Vec x) {
  for (double& v : x) v = silu(v);
  return x;
}

// Copies of the flow weights, read once in the constructor. The methods are const and keep nothing
// between calls, so steps can be computed in any order; the sequence history lives in the LatentLM
// reference instead.
struct FlowReference {
  struct TimeEmbed {
    // w0 and w2 are the linear layers on either side of the silu; alpha scales each output after
    // the normalisation.
    Vec freqs, w0, b0, w2, b2, alpha;
  };
  struct Block {
    // ada_w maps the conditioning to three runs of d values: shift, scale and gate.
    Vec ln_w, ln_b, w0, b0, w2, b2, ada_w, ada_b;
  };
  Vec input_linear, out_norm_w, out_norm_b, eos_w, eos_b;
  Vec cond_w, cond_b, in_w, in_b, final_ada_w, final_ada_b, final_w, final_b;
  std::vector<TimeEmbed> time;
  std::vector<Block> blocks;

  FlowReference(const GgufFile& f, int n_time_conds, int depth) {
    const std::string p = "latent_lm.flow_net.";
    input_linear = tensor(f, "latent_lm.input_linear.weight");
    out_norm_w = tensor(f, "latent_lm.out_norm.weight");
    out_norm_b = tensor(f, "latent_lm.out_norm.bias");
    eos_w = tensor(f, "latent_lm.out_eos.weight");
    eos_b = tensor(f, "latent_lm.out_eos.bias");
    cond_w = tensor(f, p + "cond_embed.weight");
    cond_b = tensor(f, p + "cond_embed.bias");
    in_w = tensor(f, p + "input_proj.weight");
    in_b = tensor(f, p + "input_proj.bias");
    final_ada_w = tensor(f, p + "final_layer.adaLN_modulation.1.weight");
    final_ada_b = tensor(f, p + "final_layer.adaLN_modulation.1.bias");
    final_w = tensor(f, p + "final_layer.linear.weight");
    final_b = tensor(f, p + "final_layer.linear.bias");
    // With n_time_conds 0 the list stays empty and velocity uses the conditioning alone.
    for (int i = 0; i < n_time_conds; ++i) {
      const std::string t = p + "time_embed." + std::to_string(i);
      // Filled by position in the order of TimeEmbed's fields. All of them are Vec, so a swapped
      // pair would compile.
      time.push_back({tensor(f, t + ".freqs"), tensor(f, t + ".mlp.0.weight"), tensor(f, t + ".mlp.0.bias"),
                      tensor(f, t + ".mlp.2.weight"), tensor(f, t + ".mlp.2.bias"), tensor(f, t + ".mlp.3.alpha")});
    }
    for (int i = 0; i < depth; ++i) {
      const std::string r = p + "res_blocks." + std::to_string(i);
      blocks.push_back({tensor(f, r + ".in_ln.weight"), tensor(f, r + ".in_ln.bias"), tensor(f, r + ".mlp.0.weight"),
                        tensor(f, r + ".mlp.0.bias"), tensor(f, r + ".mlp.2.weight"), tensor(f, r + ".mlp.2.bias"),
                        tensor(f, r + ".adaLN_modulation.1.weight"), tensor(f, r + ".adaLN_modulation.1.bias")});
    }
  }

  // The embedding of flow time tau, normalised by its sample standard deviation (n - 1).
  Vec time_embedding(const TimeEmbed& te, double tau) const {
    const std::size_t n = te.freqs.size();
    Vec e(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      // The cosines fill the first half and the sines the second; w0 expects them in this order.
      e[i] = std::cos(te.freqs[i] * tau);
      e[n + i] = std::sin(te.freqs[i] * tau);
    }
    Vec g = affine(te.w2, silu(affine(te.w0, e, te.b0)), te.b2);
    double mean = 0.0;
    for (double v : g) mean += v;
    mean /= static_cast<double>(g.size());
    double var = 0.0;
    for (double v : g) var += (v - mean) * (v - mean);
    // The 1e-5 keeps the root above zero when all values are equal. The mean is used only for the
    // variance and is not subtracted from the output: g = {1, 3} has variance 2 and becomes about
    // {0.707, 2.121} before alpha.
    var = var / static_cast<double>(g.size() - 1) + 1e-5;
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = g[i] * te.alpha[i] / std::sqrt(var);
    return g;
  }

  Vec velocity(const Vec& c, const Vec& z, double s, double t) const {
    const std::size_t d = c.size();
    Vec cond = c;
    // With one embedder only s counts and t is ignored; with two, the embeddings of s and t are
    // averaged, not summed.
    if (time.size() == 1) {
      add_to(cond, time_embedding(time[0], s));
    } else if (time.size() == 2) {
      const Vec a = time_embedding(time[0], s);
      const Vec b = time_embedding(time[1], t);
      for (std::size_t i = 0; i < d; ++i) cond[i] += 0.5 * (a[i] + b[i]);
    }
    // Computed once, since the blocks and the final layer all read the same conditioning.
    const Vec y = silu(cond);
    Vec v = affine(in_w, z, in_b);
    for (const Block& b : blocks) {
      const Vec m = affine(b.ada_w, y, b.ada_b);
      Vec u = layer_norm(v, b.ln_w, b.ln_b, 1e-6);
      // m[0 .. d) is the shift and m[d .. 2d) the scale, where scale 0 means unchanged: u = 2,
      // scale 0.5 and shift 1 give 4.
      for (std::size_t i = 0; i < d; ++i) u[i] = u[i] + u[i] * m[d + i] + m[i];
      u = affine(b.w2, silu(affine(b.w0, u, b.b0)), b.b2);
      // The last third of m gates the residual, so a gate of 0 passes v through untouched.
      for (std::size_t i = 0; i < d; ++i) v[i] += u[i] * m[2 * d + i];
    }
    const Vec m = affine(final_ada_w, y, final_ada_b);
    // This norm has no learned weight or bias, and the final modulation has only a shift and a
    // scale, no gate.
    Vec u = layer_norm(v, {}, {}, 1e-6);
    for (std::size_t i = 0; i < d; ++i) u[i] = u[i] + u[i] * m[d + i] + m[i];
    return affine(final_w, u, final_b);
  }

  struct Step {
    Vec hidden;
    // The raw logit, with no sigmoid applied.
    double eos;
    Vec latent;
  };

  // From the last LatentLM layer's output h: hidden, eos logit and the latent after n steps.
  Step head(const Vec& h, const Vec& noise, int n) const {
    Step out;
    // The output norm uses epsilon 1e-5, while the norms in velocity use 1e-6.
    out.hidden = layer_norm(h, out_norm_w, out_norm_b, 1e-5);
    out.eos = matvec(eos_w, out.hidden)[0] + (eos_b.empty() ? 0.0 : eos_b[0]);
    const Vec c = affine(cond_w, out.hidden, cond_b);
    Vec z = noise;
    for (int i = 0; i < n; ++i) {
      // With n = 4 the intervals are (0, 0.25), (0.25, 0.5) and so on, and each moves z by a
      // quarter of the velocity. The cast prevents an integer division that would make s always 0.
      const Vec o = velocity(c, z, static_cast<double>(i) / n, static_cast<double>(i + 1) / n);
      for (std::size_t j = 0; j < z.size(); ++j) z[j] += o[j] / n;
    }
    out.latent = std::move(z);
    return out;
  }
};

// The noise draw: 24-bit uniforms, Box-Muller per block of 16, a fresh last block for a tail.
inline Vec noise(std::mt19937& g, std::size_t n, double sigma) {
  // Keeps the low 24 bits and divides by 2^24, so the result is below 1 and the logarithm of 1 - v
  // stays finite.
  const auto uniform = [&g] { return static_cast<double>(g() & 0xFFFFFFu) / 16777216.0; };
  Vec v(n);
  // All n uniforms are drawn before any block is transformed; drawing block by block would change
  // the result when there is a tail.
  for (double& x : v) x = uniform();
  const auto transform = [&](std::size_t at) {
    for (std::size_t j = 0; j < 8; ++j) {
      // Entry j gives the radius and entry j + 8 the angle. Both are read before either is
      // overwritten.
      const double r = std::sqrt(-2.0 * std::log(1.0 - v[at + j]));
      const double theta = 2.0 * M_PI * v[at + j + 8];
      v[at + j] = r * std::cos(theta) * sigma;
      v[at + j + 8] = r * std::sin(theta) * sigma;
    }
  };
  std::size_t at = 0;
  for (; at + 16 <= n; at += 16) transform(at);
  if (at < n) {
    // For n = 40 the blocks at 0 and 16 are done and 8 values remain. Entries 24 .. 39 are drawn
    // anew, replacing the finished 24 .. 31 as well, for 56 draws in total. A tail needs n of at
    // least 16, since the block starts at n - 16.
    for (std::size_t j = n - 16; j < n; ++j) v[j] = uniform();
    transform(n - 16);
  }
  return v;
}

}  // namespace qv::voice_native_sys::reference
