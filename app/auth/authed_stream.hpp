// auth/authed_stream.hpp - a streamed GET for the signed-in user, renewed once on expiry.
//
// `authed_stream_get` is `stream_get` (platform/http/stream.hpp) inside `authed_request`: the
// access token, the GET with the caller's accepted type and time limit, and after a 401
// "AUTH_TOKEN_EXPIRED" one renewed token and the same GET once more. Only a 200 answer opens the
// body; every other status, the second expired answer included, is the error.
//
// Lives on: the calling task; read the stream to its end or drop it (see stream.hpp).
// Errors: qv::app::platform::AuthError.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

#include "auth/token_manager.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/http/api_client.hpp"
#include "platform/http/stream.hpp"

namespace qv::app::auth {

[[nodiscard]] boost::asio::awaitable<std::expected<platform::http::ByteStream, platform::AuthError>> authed_stream_get(
    platform::http::ApiClient api, TokenManager tokens, std::string path, std::string accept, std::int64_t timeout_ms);

}  // namespace qv::app::auth
