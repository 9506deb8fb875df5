// sample_format_test.cpp - float to device sample conversions.
#include "qv/voice_audio/sample_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::voice_audio {
namespace sample_format_test {
namespace {

TEST(SampleFormat, IntegerConversionsScaleCutAndLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The scale is 32768: 0.5 * 32768 = 16384. 1.0 would give 32768, one more than the type holds,
  // and is limited to 32767, while -1.0 fits exactly.
  EXPECT_EQ(to_i16(0.5F), 16384);
  EXPECT_EQ(to_i16(1.0F), 32767);
  EXPECT_EQ(to_i8(1.0F), 127);
  EXPECT_EQ(to_i16(-1.0F), -32768);
  EXPECT_EQ(to_i16(-2.0F), -32768);
  EXPECT_EQ(to_i16(0.99999F), 32767);
  // -0.00001 * 32768 is about -0.33; rounding down would give -1.
  EXPECT_EQ(to_i16(-0.00001F), 0);  // cut toward zero
  // Unsigned formats have their zero level in the middle of the range, so silence and NaN are 128
  // or 32768, not 0.
  EXPECT_EQ(to_u8(0.0F), 128);
  EXPECT_EQ(to_u16(0.0F), 32768);
  EXPECT_EQ(to_i32(1.0F), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(to_i32(-1.0F), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(to_i32(0.5F), 1073741824);
  EXPECT_EQ(to_i16(nan), 0);
  EXPECT_EQ(to_u8(nan), 128);
  EXPECT_EQ(to_u16(nan), 32768);
}

TEST(SampleFormat, SevenOutputFormatsWithTheirSilence) {
  int output = 0;
  // Walks the enum by value up to DsdU32; a format added after that one would not be counted.
  for (int f = 0; f <= static_cast<int>(SampleFormat::DsdU32); ++f) {
    if (is_output_format(static_cast<SampleFormat>(f))) ++output;
  }
  EXPECT_EQ(output, 7);
  EXPECT_FALSE(is_output_format(SampleFormat::I24));
  EXPECT_EQ(format_name(SampleFormat::DsdU16), "dsdu16");
  EXPECT_EQ(format_name(SampleFormat::U24), "u24");

  std::uint8_t u8[2] = {0, 0};
  // The last argument is the sample index, so this writes the second element.
  write_silence(u8, SampleFormat::U8, 1);
  EXPECT_EQ(u8[1], 128);
  std::uint16_t u16 = 0;
  write_silence(&u16, SampleFormat::U16, 0);
  EXPECT_EQ(u16, 32768);
  double f64 = 1;
  write_sample(&f64, SampleFormat::F64, 0, 0.25F);
  EXPECT_EQ(f64, 0.25);
}

}  // namespace
}  // namespace sample_format_test
}  // namespace qv::voice_audio
