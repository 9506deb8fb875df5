// account/services/current_password.hpp - the check of the current password the account changes ask for.
//
// The password is taken as typed (never trimmed): empty fails the rule "required", more than 128
// Unicode scalar values the rule "max" with the parameter "128", both for the field
// "current_password". A password of blanks is not empty and passes.
//
// Lives on: any thread (pure function).
// Errors: qv::app::platform::AuthError (Field).
#pragma once

#include <expected>
#include <string_view>

#include "platform/errors/auth_error.hpp"

namespace qv::app::account {

[[nodiscard]] std::expected<void, platform::AuthError> validate_current_password(std::string_view password);

}  // namespace qv::app::account
