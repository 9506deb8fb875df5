// Tests for strict scalar reads: integer widths and signs, floats, booleans and strings.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "sample_records.hpp"

namespace qv::json {
namespace scalar_reader_test {
namespace {

using json_test::Numbers;

struct Refused {
  std::string text;
  std::string message;
};

class ScalarRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ScalarRefused, FromTextAndFromValue) {
  const auto from_text = read_text<Numbers>(GetParam().text);
  ASSERT_FALSE(from_text.has_value()) << GetParam().text;
  EXPECT_EQ(from_text.error().message, GetParam().message);
  const auto from_value = read_value<Numbers>(Value::parse(GetParam().text));
  ASSERT_FALSE(from_value.has_value()) << GetParam().text;
  EXPECT_EQ(from_value.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalarRefused,
    ::testing::Values(
        Refused{R"({"u8": 300})", "invalid value: integer `300`, expected u8"},
        Refused{R"({"u8": 256})", "invalid value: integer `256`, expected u8"},
        Refused{R"({"u8": -1})", "invalid value: integer `-1`, expected u8"},
        Refused{R"({"u16": 65536})", "invalid value: integer `65536`, expected u16"},
        Refused{R"({"u32": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        Refused{R"({"u32": -1})", "invalid value: integer `-1`, expected u32"},
        Refused{R"({"u64": -1})", "invalid value: integer `-1`, expected u64"},
        Refused{R"({"u64": 18446744073709551616})",
                "invalid type: floating point `18446744073709552000.0`, expected u64"},
        Refused{R"({"u64": 2.0})", "invalid type: floating point `2.0`, expected u64"},
        Refused{R"({"u64": 1e2})", "invalid type: floating point `100.0`, expected u64"},
        Refused{R"({"u64": "5"})", R"(invalid type: string "5", expected u64)"},
        Refused{R"({"i8": -129})", "invalid value: integer `-129`, expected i8"},
        Refused{R"({"i16": 32768})", "invalid value: integer `32768`, expected i16"},
        Refused{R"({"i32": -2147483649})", "invalid value: integer `-2147483649`, expected i32"},
        Refused{R"({"i64": 9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        Refused{R"({"i64": -9223372036854775809})",
                "invalid type: floating point `-9223372036854776000.0`, expected i64"},
        Refused{R"({"i64": 1.0})", "invalid type: floating point `1.0`, expected i64"},
        Refused{R"({"i64": null})", "invalid type: null, expected i64"},
        Refused{R"({"f32": "1"})", R"(invalid type: string "1", expected f32)"},
        Refused{R"({"f64": true})", "invalid type: boolean `true`, expected f64"},
        Refused{R"({"flag": 0})", "invalid type: integer `0`, expected a boolean"},
        Refused{R"({"flag": "true"})", R"(invalid type: string "true", expected a boolean)"},
        Refused{R"({"text": null})", "invalid type: null, expected a string"},
        Refused{R"({"text": 1})", "invalid type: integer `1`, expected a string"},
        Refused{R"({"text": ["a"]})", "invalid type: sequence, expected a string"},
        Refused{R"({"text": {}})", "invalid type: map, expected a string"}));

TEST(ScalarRead, TakesValuesAtTheEdgesOfEachWidth) {
  const auto low = read_text<Numbers>(
      R"({"u8":0,"u16":0,"u32":0,"u64":0,"i8":-128,"i16":-32768,"i32":-2147483648,"i64":-9223372036854775808})");
  ASSERT_TRUE(low.has_value()) << low.error().message;
  EXPECT_EQ(low->i8, std::numeric_limits<std::int8_t>::min());
  EXPECT_EQ(low->i64, std::numeric_limits<std::int64_t>::min());

  const auto high = read_text<Numbers>(
      R"({"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615,)"
      R"("i8":127,"i16":32767,"i32":2147483647,"i64":9223372036854775807})");
  ASSERT_TRUE(high.has_value()) << high.error().message;
  EXPECT_EQ(high->u8, 255);
  EXPECT_EQ(high->u16, 65535);
  EXPECT_EQ(high->u32, 4294967295U);
  EXPECT_EQ(high->u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(high->i64, std::numeric_limits<std::int64_t>::max());
}

TEST(ScalarRead, ValueTreesWithSignedPositiveIntegersRead) {
  // Values built in code hold small numbers as signed integers.
  Value tree = {{"u8", 7}, {"u64", 42}, {"i8", -3}};
  const auto read = read_value<Numbers>(tree);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->u8, 7);
  EXPECT_EQ(read->u64, 42U);
  EXPECT_EQ(read->i8, -3);
}

TEST(ScalarRead, FloatsTakeIntegersAndFloats) {
  const auto read = read_text<Numbers>(R"({"f32": 3, "f64": -2.5})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->f32, 3.0F);
  EXPECT_EQ(read->f64, -2.5);

  const auto huge = read_text<Numbers>(R"({"f32": 1e300, "f64": 1e300})");
  ASSERT_TRUE(huge.has_value());
  EXPECT_TRUE(std::isinf(huge->f32));
  EXPECT_EQ(huge->f64, 1e300);
  EXPECT_EQ(read_text<Numbers>(R"({"f32": 3.4028235e38})")->f32, std::numeric_limits<float>::max());
}

TEST(ScalarRead, NegativeZeroIsAFloat) {
  const auto read = read_text<Numbers>(R"({"i64": -0})");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "invalid type: floating point `-0.0`, expected i64");
}

TEST(ScalarRead, StringsKeepTheirEscapedText) {
  const auto read = read_text<Numbers>(R"({"text": "a\"b\\c\u00e9\n"})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->text, "a\"b\\c\xC3\xA9\n");
}

}  // namespace
}  // namespace scalar_reader_test
}  // namespace qv::json
