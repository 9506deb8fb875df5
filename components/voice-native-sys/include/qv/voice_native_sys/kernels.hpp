// qv/voice_native_sys/kernels.hpp - which instruction set the compute kernels use.
//
// Every kernel has a portable scalar form; the matrix products (and so the convolutions) and the
// F16 row conversions also have an AVX2/FMA/F16C form on 32-byte registers, and some products a
// form on 64-byte registers for processors with AVX-512 (Avx512: the AVX2 set with those, each
// where the processor has its instructions). A backend picks one set when it is created
// (BackendParams::isa); Auto takes the best the processor supports, and a set asked for that the
// processor lacks falls back to the best below it. Results of one set do not depend on the
// thread count; the sets agree within rounding.
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::voice_native_sys {

enum class Isa : std::uint8_t { Auto = 0, Scalar = 1, Avx2 = 2, Avx512 = 3 };

// The best set this processor supports (never Auto).
[[nodiscard]] Isa detect_isa();
// Auto resolved to detect_isa(); any other set to the best one up to it that the processor has.
[[nodiscard]] Isa resolve_isa(Isa wanted);
// "auto", "scalar", "avx2", "avx512".
[[nodiscard]] std::string_view isa_name(Isa isa);

}  // namespace qv::voice_native_sys
