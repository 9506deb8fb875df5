// auth/error_text.hpp - the log form of an AuthError.
//
// "NotLoggedIn", "SessionEnded(AUTH_REFRESH_REUSED)", "Validation(common:validation.max)",
// "Field(email, required)", the ApiError's debug form for a cloud failure, or the local message.
// Never holds a token or a password: none of the variants carries one.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>

#include "platform/errors/auth_error.hpp"

namespace qv::app::auth {

[[nodiscard]] std::string error_text(const platform::AuthError& error);

}  // namespace qv::app::auth
