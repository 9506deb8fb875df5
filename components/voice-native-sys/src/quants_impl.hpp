// qv/voice_native_sys/quants_impl.hpp - reference (de)quantisers of the block types.
//
// Internal to the component: the type table in types.cpp points at these. Each takes a value
// count that is a multiple of the type's block size.
#pragma once

#include <cstdint>

namespace qv::voice_native_sys {

void dequantize_q8_0(const void* src, float* dst, std::int64_t n);
void quantize_q8_0(const float* src, void* dst, std::int64_t n);
void dequantize_q4_k(const void* src, float* dst, std::int64_t n);
void quantize_q4_k(const float* src, void* dst, std::int64_t n);
void dequantize_q6_k(const void* src, float* dst, std::int64_t n);
void quantize_q6_k(const float* src, void* dst, std::int64_t n);

}  // namespace qv::voice_native_sys
