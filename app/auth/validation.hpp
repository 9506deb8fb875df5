// auth/validation.hpp - the local checks of the login, registration and password commands.
//
// E-mail addresses are checked and sent normalised: trimmed of white space at both ends and in
// lower case. Passwords are never trimmed. Lengths count Unicode scalar values. Login and the
// password change fail with a translation key ("common:validation.required", ".min", ".max",
// ".email"; the bound that failed rides along as the parameter); registration and the
// forgotten-password request fail per field (field, rule, param).
//
// Lives on: any thread (pure functions).
// Errors: qv::app::platform::AuthError (Validation or Field).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/errors/auth_error.hpp"

namespace qv::app::auth {

inline constexpr std::size_t kMaxEmailLength = 254;
inline constexpr std::size_t kMaxPasswordLength = 128;
inline constexpr std::size_t kMinNewPasswordLength = 10;

// Trimmed and in lower case.
[[nodiscard]] std::string normalize_email(std::string_view email);

// An "@" that is not the first character, with a "." somewhere after that first "@".
[[nodiscard]] bool has_email_form(std::string_view email) noexcept;

// Empty: required; fewer than `min` scalars: min; more than `max`: max.
[[nodiscard]] std::expected<void, platform::AuthError> validate_length(std::string_view text, std::size_t min,
                                                                       std::size_t max);

// The login's e-mail check (keys), on the normalised text.
[[nodiscard]] std::expected<void, platform::AuthError> validate_login_email(std::string_view email);

// The registration's e-mail check (field "email"), on the normalised text.
[[nodiscard]] std::expected<void, platform::AuthError> validate_register_email(std::string_view email);

// The registration's password check (field "password").
[[nodiscard]] std::expected<void, platform::AuthError> validate_register_password(std::string_view password);

}  // namespace qv::app::auth
