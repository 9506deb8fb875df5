// controls/repositories/controls_http.hpp - the game controls' two cloud requests.
//
// GET "/v1/games/{game_id}/controls" and PUT "/v1/games/{game_id}/controls/values" with the body
// {"values": ...}, each through `authed_json` (the user's token, one renewal after an expired
// one; an answer without a body fails as "<path> sin cuerpo").
//
// Lives on: any thread; copies share the API client and the token manager.
// Errors: qv::app::platform::AuthError.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::controls {

using ControlsAnswer = std::expected<json::Value, platform::AuthError>;

class ControlsHttp {
 public:
  ControlsHttp(platform::http::ApiClient api, auth::TokenManager tokens) : api_(std::move(api)), tokens_(std::move(tokens)) {}

  [[nodiscard]] boost::asio::awaitable<ControlsAnswer> fetch_controls(std::string game_id) const;
  [[nodiscard]] boost::asio::awaitable<ControlsAnswer> save_control_values(std::string game_id, json::Value values) const;

 private:
  platform::http::ApiClient api_;
  auth::TokenManager tokens_;
};

}  // namespace qv::app::controls
