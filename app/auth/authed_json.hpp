// auth/authed_json.hpp - an untyped JSON request for the signed-in user whose answer needs a body.
//
// The rules editor and the game controls send free-form documents through `json_request`
// (platform/cloud/json_endpoint.hpp) inside `authed_request`; an answer with status 204 or an
// empty body fails as the local error "<path> sin cuerpo", which commands report as
// "COMMON_INTERNAL".
//
// Lives on: the calling task.
// Errors: qv::app::platform::AuthError.
#pragma once

#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/cloud/json_endpoint.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::auth {

[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, platform::AuthError>> authed_json(
    platform::http::ApiClient api, TokenManager tokens, platform::cloud::JsonEndpoint endpoint,
    std::optional<json::Value> body = {});

}  // namespace qv::app::auth
