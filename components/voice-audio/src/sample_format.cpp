// qv/voice_audio/sample_format.cpp - sample format names and float conversions.
#include "qv/voice_audio/sample_format.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv::voice_audio {
namespace {

// Converts float samples to the device's sample format and writes them, or that format's silence,
// into a raw buffer. write_sample picks the conversion by format, the integer conversions go
// through scaled for cutting and limiting, and store puts the bytes in place. Seven formats can be
// written; the others in this table have a name only. format_name uses the enum value as the
// index, so the names must stay in the order of the enumerators.
constexpr std::array<std::string_view, 15> kNames = {
    "i8", "i16", "i24", "i32", "i64", "u8", "u16", "u24", "u32", "u64", "f32", "f64",
    "dsdu8", "dsdu16", "dsdu32"};

// x × scale cut toward zero and limited to [lo, hi]; NaN gives 0. Done in double so that the
// 32-bit scale is exact.
std::int64_t scaled(float x, double scale, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(x)) return 0;
  const double v = std::trunc(static_cast<double>(x) * scale);
  // The limits are applied before the cast, since casting a double outside the integer's range is
  // undefined. For 16 bits, 1.0 scales to 32768 and is held at 32767, while -1.0 gives exactly
  // -32768.
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

template <typename T>
void store(void* buffer, std::size_t index, T value) {
  // The index counts elements of T, not bytes. Copying the bytes puts no alignment demand on the
  // buffer.
  std::memcpy(static_cast<unsigned char*>(buffer) + index * sizeof(T), &value, sizeof(T));
}

}  // namespace

std::string_view format_name(SampleFormat format) { return kNames[static_cast<std::size_t>(format)]; }

bool is_output_format(SampleFormat format) { return sample_bytes(format) != 0; }

std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return 4;
    case SampleFormat::F64: return 8;
    case SampleFormat::I16: return 2;
    case SampleFormat::I32: return 4;
    case SampleFormat::I8: return 1;
    case SampleFormat::U16: return 2;
    case SampleFormat::U8: return 1;
    // A size of 0 marks a format that cannot be written, and is_output_format relies on it. The
    // cases here must match those of write_sample.
    default: return 0;
  }
}

std::int8_t to_i8(float x) { return static_cast<std::int8_t>(scaled(x, 128.0, -128, 127)); }

std::int16_t to_i16(float x) { return static_cast<std::int16_t>(scaled(x, 32768.0, -32768, 32767)); }

std::int32_t to_i32(float x) {
  return static_cast<std::int32_t>(scaled(x, 2147483648.0, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max()));
}

// Shifts the signed result up by half the range: -1.0 gives 0, 0.0 gives 128 and 1.0 gives 255.
std::uint8_t to_u8(float x) { return static_cast<std::uint8_t>(to_i8(x) + 128); }

std::uint16_t to_u16(float x) { return static_cast<std::uint16_t>(to_i16(x) + 32768); }

void write_sample(void* buffer, SampleFormat format, std::size_t index, float x) {
  switch (format) {
    case SampleFormat::F32: store(buffer, index, x); break;
    case SampleFormat::F64: store(buffer, index, static_cast<double>(x)); break;
    case SampleFormat::I16: store(buffer, index, to_i16(x)); break;
    case SampleFormat::I32: store(buffer, index, to_i32(x)); break;
    case SampleFormat::I8: store(buffer, index, to_i8(x)); break;
    case SampleFormat::U16: store(buffer, index, to_u16(x)); break;
    case SampleFormat::U8: store(buffer, index, to_u8(x)); break;
    default: break;
  }
}

void write_silence(void* buffer, SampleFormat format, std::size_t index) {
  switch (format) {
    // Unsigned silence is the midpoint of the range; zero would be the lowest level.
    case SampleFormat::U16: store(buffer, index, std::uint16_t{32768}); break;
    case SampleFormat::U8: store(buffer, index, std::uint8_t{128}); break;
    default: write_sample(buffer, format, index, 0.0F); break;
  }
}

}  // namespace qv::voice_audio
