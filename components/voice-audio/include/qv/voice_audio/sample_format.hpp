// qv/voice_audio/sample_format.hpp - the sample types of an audio device and how a float becomes one.
//
// Formats keep the device layer's order; an output stream is built only for the seven that
// `is_output_format` accepts. `write_frame_samples` converts already-scaled float samples in the
// render callback: it takes no lock and allocates nothing.
// Lives on: any thread (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::voice_audio {

enum class SampleFormat : std::uint8_t {
  I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32,
};

// "i8", "i16", ... "dsdu32".
[[nodiscard]] std::string_view format_name(SampleFormat format);

// f32, f64, i16, i32, i8, u16, u8: the formats an output stream is built for.
[[nodiscard]] bool is_output_format(SampleFormat format);

// Bytes of one sample of an output format (0 for the others).
[[nodiscard]] std::size_t sample_bytes(SampleFormat format);

// The value written for x in the integer output formats (x already multiplied by the volume):
// scaled, cut toward zero and limited; NaN gives the format's silence.
[[nodiscard]] std::int8_t to_i8(float x);
[[nodiscard]] std::int16_t to_i16(float x);
[[nodiscard]] std::int32_t to_i32(float x);
[[nodiscard]] std::uint8_t to_u8(float x);
[[nodiscard]] std::uint16_t to_u16(float x);

// Writes sample x at index `index` of an interleaved buffer of `format` (an output format).
void write_sample(void* buffer, SampleFormat format, std::size_t index, float x);
// Writes the format's silence at `index`.
void write_silence(void* buffer, SampleFormat format, std::size_t index);

}  // namespace qv::voice_audio
