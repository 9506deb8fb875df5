// qv/voice_native_sys/kernels/isa.cpp - choosing the kernel set at run time.
#include <algorithm>

#include "kernels_impl.hpp"

namespace qv::voice_native_sys {

Isa detect_isa() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")) {
    // The AVX-512 set's float kernels need F and DQ; its others check their own extensions.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") ? Isa::Avx512 : Isa::Avx2;
  }
#endif
  return Isa::Scalar;
}

Isa resolve_isa(Isa wanted) {
  const Isa best = detect_isa();
  if (wanted == Isa::Auto) return best;
  return std::min(wanted, best);
}

std::string_view isa_name(Isa isa) {
  switch (isa) {
    case Isa::Auto: return "auto";
    case Isa::Scalar: return "scalar";
    case Isa::Avx2: return "avx2";
    case Isa::Avx512: return "avx512";
  }
  return "?";
}

const KernelTable& kernel_table(Isa isa) {
  switch (resolve_isa(isa)) {
    case Isa::Avx512: return avx512_kernel_table();
    case Isa::Avx2: return avx2_kernel_table();
    default: return scalar_kernel_table();
  }
}

}  // namespace qv::voice_native_sys
