// qv/voice_native_sys/kernels/avx2_table.cpp - the AVX2/FMA/F16C kernel tables: the one on
// 32-byte registers alone, and the one that also takes the AVX-512 kernels where the processor
// has their instructions.
#include "avx2_impl.hpp"

namespace qv::voice_native_sys {

const KernelTable& avx2_kernel_table() {
  static const KernelTable table{
      Isa::Avx2,
      {avx2::matmul_f32, ActForm::F32, avx2::float_scratch},
      {avx2::matmul_f16, ActForm::F32, avx2::half_scratch},
      {avx2::matmul_bf16, ActForm::F32, avx2::half_scratch},
      {avx2::matmul_q8_0, ActForm::Q8, avx2::q8_0_scratch},
      {avx2::matmul_q4_k, ActForm::Q8K, avx2::q4k_scratch},
      {avx2::matmul_q6_k, ActForm::Q8K, avx2::q6k_scratch},
      {avx2::matmul_q4_k_x16, ActForm::Q8K, avx2::q4k_scratch},
      avx2::f16_to_f32,
      avx2::f32_to_f16,
      avx2::gelu_row,
      avx2::elu_row,
      avx2::quantize_act_q8,
      avx2::quantize_act_q8k,
      avx2::add_scaled_rows,
  };
  return table;
}

// The AVX2 set with the AVX-512 kernels in place of theirs.
const KernelTable& avx512_kernel_table() {
  static const KernelTable table = [] {
    KernelTable t = avx2_kernel_table();
    t.isa = Isa::Avx512;
    t.f16 = {avx2::matmul_f16_avx512, ActForm::F32, avx2::half_scratch};
    if (avx2::has_avx512_q8()) t.q8_0 = {avx2::matmul_q8_0_avx512, ActForm::Q8, avx2::q8_0_panel_scratch};
    if (avx2::has_avx512_vnni()) t.q4_k_x16 = {avx2::matmul_q4_k_x16_avx512, ActForm::Q8K, avx2::q4k_scratch};
    return t;
  }();
  return table;
}

}  // namespace qv::voice_native_sys
