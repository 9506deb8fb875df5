// qv/voice_native_sys/qvtts/frame_step.cpp - the frame step graph: LatentLM over one latent, the
// output norm, the end-of-speech head and the flow head with its time embedders.
#include <algorithm>
#include <string>

#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/blocks_impl.hpp"
#include "qvtts/frame_step_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Builds and runs one graph per speech frame. The previous latent passes through LatentLM at
// position k, and the normalised result feeds both the end-of-speech head and the flow head, which
// moves noise towards the next latent. The graph's tensors last until the next step resets the
// arena; what carries over between frames is the key/value cache. Inputs can be filled only after
// allocation, and outputs read only after compute.
constexpr float kOutNormEps = 1e-5f;
constexpr float kFlowNormEps = 1e-6f;
constexpr float kTimeVarianceEps = 1e-5f;

Tensor* linear(Context& ctx, Tensor* weight, Tensor* x, Tensor* bias) {
  Tensor* y = mul_mat(ctx, weight, x);
  return bias != nullptr ? add(ctx, y, bias) : y;
}

// A null weight or bias skips that part, so one helper serves norms with and without learned
// terms.
Tensor* affine(Context& ctx, Tensor* x, Tensor* weight, Tensor* bias) {
  if (weight != nullptr) x = mul(ctx, x, weight);
  if (bias != nullptr) x = add(ctx, x, bias);
  return x;
}

// Normalised sinusoidal embedding of the flow time tau.
Tensor* time_embedding(Context& ctx, const TimeEmbedder& te, float tau) {
  Tensor* a = scale(ctx, te.freqs, tau);
  // Cosines come before sines, giving twice the width of freqs; the columns of mlp0_weight are
  // tied to this order.
  Tensor* e = concat(ctx, cos(ctx, a), sin(ctx, a), 0);
  Tensor* g = linear(ctx, te.mlp2_weight, silu(ctx, linear(ctx, te.mlp0_weight, e, te.mlp0_bias)), te.mlp2_bias);
  if (g == nullptr) return nullptr;
  const auto n = static_cast<float>(g->ne[0]);
  // The sample variance, divided by n - 1, plus a small term that keeps the root above zero. For
  // [1, 2, 3] the squared deviations sum to 2, so the result is 1.00001. The mean is removed only
  // here; the division below scales g uncentred.
  Tensor* var = scale_bias(ctx, sum_rows(ctx, sqr(ctx, sub(ctx, g, mean(ctx, g)))), 1.0f / (n - 1.0f), kTimeVarianceEps);
  return div(ctx, mul(ctx, g, te.alpha), sqrt(ctx, var));
}

Tensor* slice(Context& ctx, Tensor* m, std::int64_t d, std::int64_t index) {
  if (m == nullptr) return nullptr;
  // Part `index` of a vector of d-wide parts: with d = 512, index 2 starts at float 1024, byte
  // 4096.
  return view_1d(ctx, m, d, static_cast<std::size_t>(index * d) * sizeof(float));
}

// u + u * scale + shift.
Tensor* modulate(Context& ctx, Tensor* u, Tensor* shift, Tensor* scale_by) {
  return add(ctx, add(ctx, u, mul(ctx, u, scale_by)), shift);
}

Tensor* flow_velocity(Context& ctx, const ModelWeights& w, const Hparams& hp, Tensor* c, Tensor* z, float s, float t) {
  const std::int64_t d = hp.head_dim;
  Tensor* cond = c;
  // With one embedder only the start time s is used; with two, the embeddings of start s and end t
  // are averaged. For other counts the condition stays c alone.
  if (hp.n_time_conds == 1) {
    cond = add(ctx, c, time_embedding(ctx, w.time_embedders[0], s));
  } else if (hp.n_time_conds == 2) {
    Tensor* both = add(ctx, time_embedding(ctx, w.time_embedders[0], s), time_embedding(ctx, w.time_embedders[1], t));
    cond = add(ctx, c, scale(ctx, both, 0.5f));
  }
  Tensor* y = silu(ctx, cond);
  Tensor* v = linear(ctx, w.input_proj_weight, z, w.input_proj_bias);
  for (const FlowResBlock& b : w.res_blocks) {
    // One projection yields three parts of width d: shift, scale and, at index 2, the gate on the
    // residual branch. Where the gate is 0, the block leaves v as it was.
    Tensor* m = linear(ctx, b.ada_weight, y, b.ada_bias);
    Tensor* u = affine(ctx, norm(ctx, v, kFlowNormEps), b.in_ln_weight, b.in_ln_bias);
    u = modulate(ctx, u, slice(ctx, m, d, 0), slice(ctx, m, d, 1));
    u = linear(ctx, b.mlp2_weight, silu(ctx, linear(ctx, b.mlp0_weight, u, b.mlp0_bias)), b.mlp2_bias);
    v = add(ctx, v, mul(ctx, u, slice(ctx, m, d, 2)));
  }
  Tensor* m = linear(ctx, w.final_ada_weight, y, w.final_ada_bias);
  // The last layer uses only a shift and a scale, has no gate, and its norm carries no learned
  // terms.
  Tensor* u = modulate(ctx, norm(ctx, v, kFlowNormEps), slice(ctx, m, d, 0), slice(ctx, m, d, 1));
  return linear(ctx, w.final_linear_weight, u, w.final_linear_bias);
}

Tensor* named_input(Tensor* t, const char* name) {
  if (t == nullptr) return nullptr;
  set_name(*t, name);
  set_input(*t);
  return t;
}

}  // namespace

std::int64_t step_window(std::int32_t k, std::int32_t capacity) {
  // Positions 0 to 255 give 256 and position 256 gives 512, so the mask and the attention keep one
  // shape for a run of frames. Position k must lie below the capacity, or the capped window would
  // not contain its row.
  const std::int64_t window = std::int64_t{kKvCacheStep} * (k / kKvCacheStep + 1);
  return std::min<std::int64_t>(window, capacity);
}

bool run_frame_step(qvt_context& c, std::span<const float> latent, std::span<const float> noise, std::int32_t k,
                    int lsd_steps, FrameStepOutput& out) {
  const Hparams& hp = c.hparams;
  const ModelWeights& w = c.weights;
  Context& ctx = *c.arenas[kStepGraph];
  // Tensors of the previous step become invalid here, so nothing may hold on to them across calls.
  ctx.reset();
  Graph graph(kGraphNodes);
  const std::int64_t n_kv = step_window(k, c.kv.capacity);
  Tensor* latent_in = named_input(ctx.new_tensor_2d(DType::F32, hp.ldim, 1), "latent");
  Tensor* noise_in = named_input(ctx.new_tensor_2d(DType::F32, hp.ldim, 1), "noise");
  Tensor* pos = named_input(ctx.new_tensor_1d(kDTypeI32, 1), "pos");
  Tensor* idx = named_input(ctx.new_tensor_1d(kDTypeI64, 1), "idx");
  Tensor* mask = named_input(ctx.new_tensor_2d(DType::F16, n_kv, 1), "mask");

  Tensor* x = mul_mat(ctx, w.input_linear, latent_in);
  Tensor* h = latentlm_stack(ctx, graph, w, hp, c.kv, x, pos, idx, mask, n_kv, c.options);
  Tensor* hidden = affine(ctx, norm(ctx, h, kOutNormEps), w.out_norm_weight, w.out_norm_bias);
  Tensor* eos = linear(ctx, w.out_eos_weight, hidden, w.out_eos_bias);
  Tensor* cond = linear(ctx, w.cond_embed_weight, hidden, w.cond_embed_bias);
  Tensor* z = noise_in;
  const auto n = static_cast<float>(lsd_steps);
  // With 4 steps the intervals are 0 to 0.25, 0.25 to 0.5 and so on, and each velocity is added
  // with weight 0.25. A single step covers 0 to 1 at once.
  for (int i = 0; i < lsd_steps; ++i) {
    const float s = static_cast<float>(i) / n;
    const float t = static_cast<float>(i + 1) / n;
    z = add(ctx, z, scale(ctx, flow_velocity(ctx, w, hp, cond, z, s, t), 1.0f / n));
  }
  // Marking these as outputs keeps the allocator from reusing their memory before it is read back;
  // hidden needs it too, since later nodes consume it.
  for (Tensor* o : {hidden, eos, z}) {
    if (o != nullptr) set_output(*o);
  }
  graph.build_forward_expand(hidden);
  graph.build_forward_expand(eos);
  graph.build_forward_expand(z);
  if (c.allocators[kStepGraph]->alloc_graph(graph) != Status::Success) {
    qvt_set_error("%s: graph allocation failed", "step");
    return false;
  }
  Backend& backend = *c.backend;
  const std::size_t latent_bytes = std::size_t{hp.ldim} * sizeof(float);
  Status st = fill_position_inputs(backend, pos, idx, mask, k, 1, n_kv);
  // After the first failure the remaining calls are skipped and its status is kept. Both input
  // spans must hold ldim floats, and next_latent must have room for as many.
  if (st == Status::Success) st = backend.tensor_set(*latent_in, latent.data(), 0, latent_bytes);
  if (st == Status::Success) st = backend.tensor_set(*noise_in, noise.data(), 0, latent_bytes);
  if (st == Status::Success) st = backend.graph_compute(graph);
  if (st == Status::Success) st = backend.tensor_get(*eos, &out.eos, 0, sizeof(float));
  if (st == Status::Success) st = backend.tensor_get(*z, out.next_latent.data(), 0, latent_bytes);
  if (st == Status::Success && !out.hidden.empty()) {
    st = backend.tensor_get(*hidden, out.hidden.data(), 0, std::size_t{hp.flow_dim} * sizeof(float));
  }
  if (st != Status::Success) {
    qvt_set_error("%s: graph compute failed on %s", "step", std::string(backend.name()).c_str());
    return false;
  }
  return true;
}

}  // namespace qv::voice_native_sys::qvtts
