// Tests of the error codes and texts that other parts show and store.
#include "qv/text/error.hpp"

#include <gtest/gtest.h>

namespace qv::text {
namespace error_test {
namespace {

TEST(Error, StableCodesAndSpanishMessages) {
  EXPECT_EQ(code_name(Code::InvalidBase64), "TEXT_INVALID_BASE64");
  EXPECT_EQ(code_name(Code::InvalidHex), "TEXT_INVALID_HEX");
  EXPECT_EQ(code_name(Code::InvalidUuid), "TEXT_INVALID_UUID");
  EXPECT_EQ(code_name(Code::InvalidTime), "TEXT_INVALID_TIME");
  EXPECT_EQ((Error{Code::InvalidUuid, ""}).message(), "UUID no válido");
  EXPECT_EQ((Error{Code::InvalidTime, "mes fuera de rango"}).message(), "instante no válido: mes fuera de rango");
}

}  // namespace
}  // namespace error_test
}  // namespace qv::text
