// qv/voice_native_sys/kernels/isa.cpp - choosing the kernel set at run time.
#include "kernels_impl.hpp"

namespace qv::voice_native_sys {

Isa detect_isa() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")) {
    return Isa::Avx2;
  }
#endif
  return Isa::Scalar;
}

Isa resolve_isa(Isa wanted) {
  if (wanted == Isa::Scalar) return Isa::Scalar;
  return detect_isa();
}

std::string_view isa_name(Isa isa) {
  switch (isa) {
    case Isa::Auto: return "auto";
    case Isa::Scalar: return "scalar";
    case Isa::Avx2: return "avx2";
  }
  return "?";
}

const KernelTable& kernel_table(Isa isa) {
  return resolve_isa(isa) == Isa::Avx2 ? avx2_kernel_table() : scalar_kernel_table();
}

}  // namespace qv::voice_native_sys
