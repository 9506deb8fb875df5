// server_state/services/api_state_fetcher.hpp - "/v1/agent/state" for the signed-in user.
//
// A conditional GET through the authenticated-request wrapper (one renewal on an expired token):
// 304 is "not modified", 200 the document read strictly with the answer's ETag.
//
// Lives on: any task.
// Errors: qv::app::platform::AuthError; an unreadable document is Local("agent/state ilegible: ...").
#pragma once

#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "server_state/services/state_service.hpp"

namespace qv::app::server_state {

class ApiStateFetcher final : public StateFetcher {
 public:
  ApiStateFetcher(auth::TokenManager tokens, platform::http::ApiClient api)
      : tokens_(std::move(tokens)), api_(std::move(api)) {}

  boost::asio::awaitable<std::expected<StateFetch, platform::AuthError>> fetch(std::optional<std::string> etag) override;

 private:
  auth::TokenManager tokens_;
  platform::http::ApiClient api_;
};

}  // namespace qv::app::server_state
