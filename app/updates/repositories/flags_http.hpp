// updates/repositories/flags_http.hpp - the auto-update flag read from "/v1/flags/me".
//
// One authenticated GET for the signed-in user (renewed once on an expired token). A failed
// request is logged "update.flag_unavailable" {error}; it, an answer without a body and an answer
// without "agent_auto_update" are all `Unavailable`.
//
// Lives on: any thread (copies share the client and the token manager).
#pragma once

#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "updates/services/flag_source.hpp"

namespace qv::app::updates {

class CloudFlagSource final : public FlagSource {
 public:
  CloudFlagSource(platform::http::ApiClient api, auth::TokenManager tokens)
      : api_(std::move(api)), tokens_(std::move(tokens)) {}
  [[nodiscard]] boost::asio::awaitable<updates_core::AutoUpdateFlag> auto_update() override;

 private:
  platform::http::ApiClient api_;
  auth::TokenManager tokens_;
};

}  // namespace qv::app::updates
