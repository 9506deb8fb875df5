// qv/voice_native_sys/kernels/conv.cpp - 1-D convolution (unfold, then the F32 matrix product)
// and the overlap-add of transposed-convolution columns.
//
// conv_1d multiplies x unfolded into one row of C_in * k values per output step (value j of
// channel c at c * k + j, zero outside x) with the kernel's C_out rows, converted to F32 first
// (split across threads), the product split by gemm.cpp. Each unit's unfolded rows are made by
// the thread that takes it, into its scratch, just before the unit runs: they are read from the
// cache rather than written to memory and read back. Work buffer: F32 kernel, per-thread scratch.
// A half-precision kernel with more output channels than output steps (a short streaming window
// against a large kernel) is not converted: its rows are the product's weights, read once by the
// F16/BF16 kernel, against all the unfolded rows as columns (phase 1, split across threads), into
// a channel-major buffer that the last phase transposes into the output.
#include <algorithm>
#include <cstring>

#include "backend_impl.hpp"
#include "compute_impl.hpp"
#include "elements_impl.hpp"
#include "kernels_impl.hpp"
#include "ops_impl.hpp"

namespace qv::voice_native_sys {
namespace {

struct ConvPlan {
  std::int64_t ck;
  bool by_channel;            // the kernel's rows are the weights, the unfolded rows the columns
  std::size_t unfold_bytes;   // every unfolded row, when by_channel
  std::size_t kernel_bytes;   // the F32 kernel, or the channel-major result when by_channel
  std::size_t thread_bytes;
  GemmBatches gemm;
};

struct Unfold {
  const Tensor* x;
  std::int64_t k;
  std::int64_t c_in;
  std::int64_t t_out;
  int stride;
  int padding;
  int dilation;
};

// Unfolded rows first .. first + count - 1 of batch b, one after the other at `rows`.
void unfold_rows(const Unfold& u, std::int64_t b, std::int64_t first, std::int64_t count, float* rows) {
  const Tensor& x = *u.x;
  const std::int64_t k = u.k;
  const std::int64_t t_in = x.ne[0];
  for (std::int64_t t = first; t < first + count; ++t) {
    float* row = rows + static_cast<std::size_t>((t - first) * u.c_in * k);
    const std::int64_t from = t * u.stride - u.padding;
    const bool inside = from >= 0 && from + (k - 1) * u.dilation < t_in && x.nb[0] == sizeof(float);
    for (std::int64_t c = 0; c < u.c_in; ++c) {
      const std::uint8_t* src = row_ptr(x, c, b, 0);
      if (inside) {
        // The whole window lies in x: no bounds to test.
        const float* window = reinterpret_cast<const float*>(src) + from;
        for (std::int64_t j = 0; j < k; ++j) row[c * k + j] = window[j * u.dilation];
        continue;
      }
      for (std::int64_t j = 0; j < k; ++j) {
        const std::int64_t at = t * u.stride + j * u.dilation - u.padding;
        row[c * k + j] = at >= 0 && at < t_in ? load_f32(src + static_cast<std::size_t>(at) * x.nb[0]) : 0.0f;
      }
    }
  }
}

struct ConvLocator {
  const Tensor* dst;
  const std::uint8_t* kernel;
  Unfold unfold;
};

void locate_conv(const void* context, std::int64_t batch, const std::uint8_t** a, const std::uint8_t** b, float** c) {
  const auto& l = *static_cast<const ConvLocator*>(context);
  *a = nullptr;  // the rows come from fill_conv
  *b = l.kernel;
  *c = reinterpret_cast<float*>(static_cast<std::uint8_t*>(l.dst->data) + static_cast<std::size_t>(batch) * l.dst->nb[2]);
}

void fill_conv(const void* context, std::int64_t batch, std::int64_t first, std::int64_t rows, std::uint8_t* to) {
  unfold_rows(static_cast<const ConvLocator*>(context)->unfold, batch, first, rows, reinterpret_cast<float*>(to));
}

// by_channel: the kernel's rows against the unfolded rows, into the channel-major buffer.
struct ChannelLocator {
  const std::uint8_t* kernel;
  const std::uint8_t* unfolded;
  float* out;
};

void locate_channels(const void* context, std::int64_t, const std::uint8_t** a, const std::uint8_t** b, float** c) {
  const auto& l = *static_cast<const ChannelLocator*>(context);
  *a = l.kernel;
  *b = l.unfolded;
  *c = l.out;
}

ConvPlan plan_of(const Tensor& node, int nth, const KernelTable& kt) {
  const Tensor& kernel = *node.src[0];
  ConvPlan p{};
  p.ck = kernel.ne[0] * kernel.ne[1];
  const auto row = static_cast<std::size_t>(p.ck) * sizeof(float);
  const TypeKernels* half = kt.for_type(kernel.type);
  p.by_channel = kernel.type != DType::F32 && half != nullptr && node.ne[2] == 1 && node.ne[0] < node.ne[1];
  if (p.by_channel) {
    p.unfold_bytes = align_up(row * static_cast<std::size_t>(node.ne[0]), kTensorAlign);
    p.kernel_bytes = align_up(static_cast<std::size_t>(node.ne[0] * node.ne[1]) * sizeof(float), kTensorAlign);
    p.gemm = GemmBatches{p.ck, node.ne[1], node.ne[0], 1, kernel.nb[2], row,
                         static_cast<std::size_t>(node.ne[1]) * sizeof(float), nullptr, locate_channels};
    p.thread_bytes = gemm_scratch_bytes(p.gemm, nth, *half);
    return p;
  }
  p.kernel_bytes = kernel.type == DType::F32 ? 0 : align_up(row * static_cast<std::size_t>(kernel.ne[2]), kTensorAlign);
  p.gemm = GemmBatches{p.ck, node.ne[0], node.ne[1], node.ne[2], row, row, node.nb[1], nullptr, locate_conv, fill_conv};
  p.thread_bytes = gemm_scratch_bytes(p.gemm, nth, kt.f32);
  return p;
}

}  // namespace

std::size_t conv_1d_work_bytes(const Tensor& node, int nth, const KernelTable& kernels) {
  const ConvPlan plan = plan_of(node, nth, kernels);
  return plan.unfold_bytes + plan.kernel_bytes + static_cast<std::size_t>(nth) * plan.thread_bytes;
}

void forward_conv_1d(const ComputeParams& p, Tensor& node) {
  const Tensor& kernel = *node.src[0];
  ConvPlan plan = plan_of(node, p.nth, *p.kernels);
  const Unfold unfold{node.src[1], kernel.ne[0], kernel.ne[1], node.ne[0], param_i(node, 0), param_i(node, 1),
                      param_i(node, 2)};
  std::uint8_t* scratch = p.work + plan.unfold_bytes + plan.kernel_bytes + static_cast<std::size_t>(p.ith) * plan.thread_bytes;
  if (plan.by_channel) {
    auto* unfolded = reinterpret_cast<float*>(p.work);
    p.each(unfold.t_out, [&](std::int64_t first, std::int64_t last) {
      unfold_rows(unfold, 0, first, last - first, unfolded + static_cast<std::size_t>(first * plan.ck));
    });
    auto* by_channel = reinterpret_cast<float*>(p.work + plan.unfold_bytes);
    p.sync();
    const ChannelLocator channels{static_cast<const std::uint8_t*>(kernel.data), p.work, by_channel};
    plan.gemm.context = &channels;
    gemm_run(p, plan.gemm, *p.kernels->for_type(kernel.type), scratch);
    p.sync();
    p.each(node.ne[1], [&](std::int64_t o0, std::int64_t o1) {
      for (std::int64_t o = o0; o < o1; ++o) {
        auto* out = reinterpret_cast<float*>(row_ptr(node, o, 0, 0));
        for (std::int64_t t = 0; t < unfold.t_out; ++t) out[t] = by_channel[static_cast<std::size_t>(t * node.ne[1] + o)];
      }
    });
    return;
  }
  auto* kernel_f32 = reinterpret_cast<float*>(p.work + plan.unfold_bytes);
  if (kernel.type != DType::F32) {
    p.each(kernel.ne[2], [&](std::int64_t o0, std::int64_t o1) {
      for (std::int64_t o = o0; o < o1; ++o) {
        p.kernels->f16_to_f32(reinterpret_cast<const std::uint16_t*>(row_ptr(kernel, 0, o, 0)),
                              kernel_f32 + static_cast<std::size_t>(o) * static_cast<std::size_t>(plan.ck), plan.ck);
      }
    });
    p.sync();
  }
  const ConvLocator locator{&node,
                            kernel.type == DType::F32 ? static_cast<const std::uint8_t*>(kernel.data)
                                                      : reinterpret_cast<const std::uint8_t*>(kernel_f32),
                            unfold};
  plan.gemm.context = &locator;
  gemm_run(p, plan.gemm, p.kernels->f32, scratch);
}

void forward_col2im_1d(const ComputeParams& p, Tensor& node) {
  const Tensor& cols = *node.src[0];
  const std::int64_t stride = param_i(node, 0);
  const std::int64_t channels = param_i(node, 1);
  const std::int64_t padding = param_i(node, 2);
  const std::int64_t k = cols.ne[0] / channels;
  const std::int64_t frames = cols.ne[1];
  const std::int64_t length = node.ne[0];
  // Frames go in blocks that every channel of the chunk passes over while they are cached; each
  // output value still sums its frames in order.
  constexpr std::int64_t kFrameBlock = 32;
  p.each(channels, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t c = first; c < last; ++c) {
      auto* out = reinterpret_cast<float*>(row_ptr(node, c, 0, 0));
      std::fill(out, out + length, 0.0f);
    }
    for (std::int64_t t0 = 0; t0 < frames; t0 += kFrameBlock) {
      const std::int64_t t1 = std::min(frames, t0 + kFrameBlock);
      for (std::int64_t c = first; c < last; ++c) {
        auto* out = reinterpret_cast<float*>(row_ptr(node, c, 0, 0));
        for (std::int64_t t = t0; t < t1; ++t) {
          const std::uint8_t* col = row_ptr(cols, t, 0, 0);
          for (std::int64_t j = 0; j < k; ++j) {
            const std::int64_t at = t * stride + j - padding;
            if (at < 0 || at >= length) continue;
            out[at] += load_f32(col + static_cast<std::size_t>(c * k + j) * cols.nb[0]);
          }
        }
      }
    }
  });
}

}  // namespace qv::voice_native_sys
