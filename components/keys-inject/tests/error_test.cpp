// Tests of the stable codes and texts of input action errors.
#include "qv/keys_inject/error.hpp"

#include <gtest/gtest.h>

namespace qv::keys_inject {
namespace error_test {
namespace {

TEST(InputActionErrorCodes, StableNames) {
  const std::pair<InputActionError, std::string_view> cases[] = {
      {InputActionError::empty(), "KEYS_EMPTY"},
      {InputActionError::empty_part("a,,b"), "KEYS_EMPTY_PART"},
      {InputActionError::unrecognised_key("Foo"), "KEYS_UNKNOWN_KEY"},
      {InputActionError::too_many(16), "KEYS_TOO_MANY"},
      {InputActionError::duplicate_modifier("shift"), "KEYS_DUP_MOD"},
      {InputActionError::not_modifier("a"), "KEYS_NOT_MODIFIER"},
      {InputActionError::out_of_range("hold_ms", 9, 10, 60000), "KEYS_OUT_OF_RANGE"},
      {InputActionError::text_length(501, 1, 500), "KEYS_TEXT_LENGTH"},
      {InputActionError::control_char(), "KEYS_TEXT_CONTROL_CHAR"},
      {InputActionError::plan_too_long(700000, 600000), "KEYS_PLAN_TOO_LONG"},
      {InputActionError::plan_too_many_steps(20000, 10000), "KEYS_PLAN_TOO_MANY_STEPS"},
  };
  for (const auto& [error, name] : cases) {
    EXPECT_EQ(code_name(error.code), name);
    EXPECT_FALSE(display_text(error.code).empty());
  }
}

TEST(InputActionErrorCodes, MessagesNameWhatFailed) {
  EXPECT_EQ(InputActionError::unrecognised_key("Foo").message(), "tecla desconocida: Foo");
  EXPECT_EQ(InputActionError::out_of_range("hold_ms", 9, 10, 60000).message(),
            "valor fuera de rango: hold_ms 9 (10-60000)");
  EXPECT_EQ(InputActionError::text_length(501, 1, 500).message(),
            "longitud de texto no válida: 501 caracteres (1-500)");
  EXPECT_EQ(InputActionError::control_char().message(), "el texto contiene caracteres de control");
}

}  // namespace
}  // namespace error_test
}  // namespace qv::keys_inject
