// qv/voice_native_sys/kernels.hpp - which instruction set the compute kernels use.
//
// Every kernel has a portable scalar form; the matrix products (and so the convolutions) and the
// F16 row conversions also have an AVX2/FMA/F16C form chosen at run time. A backend picks one set
// when it is created (BackendParams::isa); Auto takes the best the processor supports. Results of
// one set do not depend on the thread count; the two sets agree within rounding.
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::voice_native_sys {

enum class Isa : std::uint8_t { Auto = 0, Scalar = 1, Avx2 = 2 };

// The best set this processor supports (never Auto).
[[nodiscard]] Isa detect_isa();
// Auto resolved to detect_isa(); Avx2 falls back to Scalar on a processor without it.
[[nodiscard]] Isa resolve_isa(Isa wanted);
// "auto", "scalar", "avx2".
[[nodiscard]] std::string_view isa_name(Isa isa);

}  // namespace qv::voice_native_sys
