// auth/session_claims.hpp - the session id ("sid" claim) read from an access token.
//
// An access token is a JSON Web Token: three "."-separated segments, the second the payload in
// unpadded base64url. The signature is not checked here; the sid is only recorded in the local
// session row, never trusted for a decision.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

namespace qv::app::auth {

// The payload's "sid" when it is a string; the empty text for anything else (no payload segment,
// padded or invalid base64url, not JSON, not an object, a "sid" that is not a string).
[[nodiscard]] std::string session_id_of(std::string_view access_token);

}  // namespace qv::app::auth
