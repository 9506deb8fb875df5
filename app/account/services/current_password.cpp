// account/services/current_password.cpp - the current-password field rule.
#include "account/services/current_password.hpp"

#include <string>

#include "auth/validation.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::account {

std::expected<void, platform::AuthError> validate_current_password(std::string_view password) {
  using platform::AuthError;
  constexpr std::string_view kField = "current_password";
  if (password.empty()) return std::unexpected(AuthError{AuthError::Field{std::string(kField), "required", {}}});
  if (text::scalar_count(password) > auth::kMaxPasswordLength) {
    return std::unexpected(
        AuthError{AuthError::Field{std::string(kField), "max", std::to_string(auth::kMaxPasswordLength)}});
  }
  return {};
}

}  // namespace qv::app::account
