// rules/repositories/games_http.hpp - the rules editor's cloud requests.
//
// Each request goes through `authed_json` (the user's token, one renewal after an expired one; an
// answer without a body fails as "<path> sin cuerpo"). Game ids arrive already checked in the
// canonical UUID form, so they go into the path unchanged. Copies share the API client and the
// token manager, so a validation or preview task can take its own.
//
// Lives on: any thread; requests run on the calling task.
// Errors: qv::app::platform::AuthError.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/cloud/json_endpoint.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::rules {

using CloudAnswer = std::expected<json::Value, platform::AuthError>;

enum class GameRequest { Game, Actions, Config, Templates, Validate, Preview, Save, Reset, TestEvent };

class GamesHttp {
 public:
  GamesHttp(platform::http::ApiClient api, auth::TokenManager tokens) : api_(std::move(api)), tokens_(std::move(tokens)) {}

  [[nodiscard]] boost::asio::awaitable<CloudAnswer> game(GameRequest request, std::string game_id,
                                                         std::optional<json::Value> body = {}) const;
  [[nodiscard]] boost::asio::awaitable<CloudAnswer> flags() const;
  [[nodiscard]] boost::asio::awaitable<CloudAnswer> gifts() const;

 private:
  platform::http::ApiClient api_;
  auth::TokenManager tokens_;
};

}  // namespace qv::app::rules
