// qv/voice_native_sys/compute.cpp - dispatch of a graph node to its kernel.
#include "compute_impl.hpp"

namespace qv::voice_native_sys {

// Routes a graph node by its op code to the kernel that computes it, and answers two questions
// about it beforehand: how much shared work buffer it needs and how heavy it is. The size has to
// come first, because the kernels receive a buffer already made to it; ops other than the two
// listed here ask for none.
std::size_t node_work_bytes(const Tensor& node, int nth, const KernelTable& kernels) {
  switch (node.op) {
    case Op::MulMat: return mul_mat_work_bytes(node, nth, kernels);
    case Op::Conv1d: return conv_1d_work_bytes(node, nth, kernels);
    default: return 0;
  }
}

double node_cost(const Tensor& node) {
  const auto out = static_cast<double>(n_elements(node));
  switch (node.op) {
    case Op::None:
    case Op::View:
    case Op::Reshape:
    case Op::Permute:
    case Op::Transpose: return 0.0;
    // An output of 12 elements whose first source has ne[0] = 8 costs 12 * 8 = 96.
    case Op::MulMat: return out * static_cast<double>(node.src[0]->ne[0]);
    case Op::Conv1d: return out * static_cast<double>(node.src[0]->ne[0] * node.src[0]->ne[1]);
    default: return out;
  }
}

// The view-like ops return without touching the step cursor, so they take no step and cost no
// wait. There is no default case, which lets a compiler warn when a new Op has no kernel here.
void compute_node(const ComputeParams& p, Tensor& node) {
  switch (node.op) {
    case Op::None:
    case Op::View:
    case Op::Reshape:
    case Op::Permute:
    case Op::Transpose: return;
    case Op::Cont:
    case Op::Cpy: forward_copy(p, node); return;
    case Op::MulMat: forward_mul_mat(p, node); return;
    case Op::GetRows: forward_get_rows(p, node); return;
    case Op::SetRows: forward_set_rows(p, node); return;
    case Op::Norm: forward_norm(p, node); return;
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div: forward_binary(p, node); return;
    case Op::Scale:
    case Op::ScaleBias:
    case Op::Clamp:
    case Op::Silu:
    case Op::Gelu:
    case Op::Elu:
    case Op::Sqr:
    case Op::Sqrt:
    case Op::Sin:
    case Op::Cos: forward_unary(p, node); return;
    case Op::Mean:
    case Op::SumRows: forward_row_reduce(p, node); return;
    case Op::Rope: forward_rope(p, node); return;
    case Op::SoftMax: forward_soft_max(p, node); return;
    case Op::Concat: forward_concat(p, node); return;
    case Op::Repeat: forward_repeat(p, node); return;
    case Op::Pad: forward_pad(p, node); return;
    case Op::Conv1d: forward_conv_1d(p, node); return;
    case Op::Col2im1d: forward_col2im_1d(p, node); return;
  }
}

}  // namespace qv::voice_native_sys
