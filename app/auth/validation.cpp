// auth/validation.cpp - e-mail normalisation and the length and form checks.
#include "auth/validation.hpp"

#include <optional>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::auth {

namespace {

using platform::AuthError;

constexpr std::string_view kRequired = "common:validation.required";
constexpr std::string_view kMin = "common:validation.min";
constexpr std::string_view kMax = "common:validation.max";
constexpr std::string_view kEmail = "common:validation.email";

// Login failures carry a translation key; the optional param is the bound that fills the text,
// such as "254".
std::unexpected<AuthError> key_failure(std::string_view key, std::optional<std::string> param = std::nullopt) {
  return std::unexpected(AuthError{AuthError::Validation{std::string(key), std::move(param)}});
}

// Registration failures carry a field name and a bare rule name instead of a full key.
std::unexpected<AuthError> field_failure(std::string_view field, std::string_view rule,
                                         std::optional<std::string> param = std::nullopt) {
  return std::unexpected(AuthError{AuthError::Field{std::string(field), std::string(rule), std::move(param)}});
}

}  // namespace

// Only trims and lowers; it checks nothing, so an empty or malformed address comes back without an
// error.
std::string normalize_email(std::string_view email) { return text::to_lower(text::trim(email)); }

bool has_email_form(std::string_view email) noexcept {
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  return email.find('.', at + 1) != std::string_view::npos;
}

std::expected<void, AuthError> validate_length(std::string_view text, std::size_t min, std::size_t max) {
  // Empty text reports "required" whatever the minimum is, so it never yields a "min" failure.
  if (text.empty()) return key_failure(kRequired);
  const std::size_t length = text::scalar_count(text);
  if (length < min) return key_failure(kMin, std::to_string(min));
  if (length > max) return key_failure(kMax, std::to_string(max));
  return {};
}

// Length is checked before form, so an overlong text without "@" reports the maximum. The text is
// judged as given, without normalising it.
std::expected<void, AuthError> validate_login_email(std::string_view email) {
  auto length = validate_length(email, 1, kMaxEmailLength);
  if (!length) return length;
  if (!has_email_form(email)) return key_failure(kEmail);
  return {};
}

// Same order and limits as the login check, but each failure names the "email" field.
std::expected<void, AuthError> validate_register_email(std::string_view email) {
  if (email.empty()) return field_failure("email", "required");
  if (text::scalar_count(email) > kMaxEmailLength) return field_failure("email", "max", std::to_string(kMaxEmailLength));
  if (!has_email_form(email)) return field_failure("email", "email");
  return {};
}

std::expected<void, AuthError> validate_register_password(std::string_view password) {
  if (password.empty()) return field_failure("password", "required");
  // Characters are counted, not bytes, and nothing is trimmed, so spaces count towards the length.
  const std::size_t length = text::scalar_count(password);
  // Nine characters fail here with the bound "10"; ten pass.
  if (length < kMinNewPasswordLength) {
    return field_failure("password", "min", std::to_string(kMinNewPasswordLength));
  }
  if (length > kMaxPasswordLength) return field_failure("password", "max", std::to_string(kMaxPasswordLength));
  return {};
}

}  // namespace qv::app::auth
