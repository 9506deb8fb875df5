// tests/validation_test.cpp - the local checks and the Spanish texts the UI shows for them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/validation.hpp"
#include "qv/i18n/translate.hpp"

namespace qv::app::auth {
namespace validation_test {
namespace {

using platform::AuthError;

// The Spanish text of a key failure, with its bound filled in.
std::string spanish(const AuthError& error) {
  // std::get throws when the error holds another alternative, so a failure of the wrong kind fails
  // the test instead of comparing an unrelated text.
  const auto& failed = std::get<AuthError::Validation>(error.value);
  // The "required" and "email" failures carry no bound; an empty string stands in for it.
  const std::string param = failed.param.value_or("");
  return i18n::translate("es", failed.key, {{"param", param}});
}

// The first input loses spaces and a tab at its ends as well as its capitals. The second shows
// that lowering reaches beyond ASCII: the bytes C3 89 (É) become C3 A9 (é).
TEST(Validation, NormalisedEmail) {
  EXPECT_EQ(normalize_email("  Ana.Perez@Example.COM \t"), "ana.perez@example.com");
  EXPECT_EQ(normalize_email("\xC3\x89LODIE@EXAMPLE.FR"), "\xC3\xA9lodie@example.fr");
}

// Each row holds an outcome computed while the table is built and the Spanish text expected for
// it. Rows sit on both sides of a limit, such as 254 and 255 characters or 9 and 10.
TEST(Validation, LoginEmailAndPasswordWithTheirTexts) {
  struct Case {
    std::string name;
    std::expected<void, AuthError> outcome;
    std::optional<std::string> text;  // none: passes
  };
  // "@example.com" has 12 characters, so 242 + 12 gives exactly the longest accepted address; one
  // more "a" in front makes 255.
  const std::string at_254 = std::string(242, 'a') + "@example.com";
  const std::vector<Case> cases = {
      {"empty e-mail", validate_login_email(""), "Este campo es obligatorio."},
      {"255 characters", validate_login_email("a" + at_254), "Escribe como máximo 254 caracteres."},
      {"254 characters", validate_login_email(at_254), std::nullopt},
      {"@ first", validate_login_email("@example.com"), "Escribe un correo electrónico válido."},
      {"no dot after @", validate_login_email("ana.b@example"), "Escribe un correo electrónico válido."},
      {"two @", validate_login_email("a@b@c.d"), std::nullopt},
      {"empty password", validate_length("", 1, kMaxPasswordLength), "Este campo es obligatorio."},
      {"one space", validate_length(" ", 1, kMaxPasswordLength), std::nullopt},
      {"129 characters", validate_length(std::string(129, 'p'), 1, kMaxPasswordLength),
       "Escribe como máximo 128 caracteres."},
      {"new password of 9", validate_length("123456789", kMinNewPasswordLength, kMaxPasswordLength),
       "Escribe al menos 10 caracteres."},
      {"new password of 10", validate_length("1234567890", kMinNewPasswordLength, kMaxPasswordLength), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT rather than EXPECT: the lines below call error(), which is valid only on an outcome
    // that failed.
    ASSERT_EQ(c.outcome.has_value(), !c.text.has_value());
    if (c.text) {
      EXPECT_EQ(spanish(c.outcome.error()), *c.text);
    }
  }
  // Lengths count characters, not bytes: 128 "ñ" (256 bytes) pass, 129 do not.
  std::string ennes;
  for (int i = 0; i < 128; ++i) ennes += "\xC3\xB1";
  // A check that counted bytes would see 256 here and refuse the text.
  EXPECT_TRUE(validate_length(ennes, 1, 128).has_value());
  EXPECT_FALSE(validate_length(ennes + "\xC3\xB1", 1, 128).has_value());
}

// Registration reports the form field, the broken rule and its bound instead of a translation key,
// so the rows compare these parts and not a text.
TEST(Validation, RegistrationFields) {
  struct Case {
    std::expected<void, AuthError> outcome;
    std::optional<AuthError::Field> field;
  };
  // The long address is 243 + 12 = 255 characters, one over the limit. Passwords of exactly 10 and
  // exactly 128 characters pass, since both bounds are inclusive.
  const std::vector<Case> cases = {
      {validate_register_email(""), AuthError::Field{"email", "required", std::nullopt}},
      {validate_register_email(std::string(243, 'a') + "@example.com"), AuthError::Field{"email", "max", "254"}},
      {validate_register_email("ana@example"), AuthError::Field{"email", "email", std::nullopt}},
      {validate_register_email("ana@example.com"), std::nullopt},
      {validate_register_password(""), AuthError::Field{"password", "required", std::nullopt}},
      {validate_register_password("123456789"), AuthError::Field{"password", "min", "10"}},
      {validate_register_password(std::string(129, 'p')), AuthError::Field{"password", "max", "128"}},
      {validate_register_password(std::string(10, 'p')), std::nullopt},
      {validate_register_password(std::string(128, 'p')), std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.outcome.has_value(), !c.field.has_value());
    if (c.field) {
      // Comparing the whole error also catches a failure that names the right rule but the wrong
      // field or bound.
      EXPECT_EQ(c.outcome.error(), AuthError{*c.field});
    }
  }
}

}  // namespace
}  // namespace validation_test
}  // namespace qv::app::auth
