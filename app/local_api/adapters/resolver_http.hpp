// local_api/adapters/resolver_http.hpp - the cloud lookup of a game API key.
//
// `HttpKeyResolver` posts {"api_key": <key>} to "/v1/agent/games/resolve" with the user's access
// token, on a client of its own (5 s to connect, 5 s for the whole request) that reports nothing
// to the connectivity monitor. 200 reads as the key's `Resolution`; 404 is an inactive game; 403
// "GAME_NOT_VISIBLE" a game the user may not see; 401 "GAME_API_KEY_INVALID" an unknown key; any
// other 401 is taken as an expired token, refreshed once and asked again. Everything else (no
// answer, another status, a body that does not read) is "unavailable"; no signed-in user is
// "signed out". The key is never logged.
//
// Lives on: any task; the client's transfers run on the runtime's blocking pool.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::app::local_api {

inline constexpr std::int64_t kResolveConnectTimeoutMs = 5'000;
inline constexpr std::int64_t kResolveTotalTimeoutMs = 5'000;

enum class TokenFailure : std::uint8_t { SignedOut, Failed };

// The two token requests of the user's session that the lookup makes.
class ResolverTokens {
 public:
  virtual ~ResolverTokens() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, TokenFailure>> access_token() = 0;
  // A new token after the cloud refused the last one.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, TokenFailure>> refresh_after_expired() = 0;
};

// The session's tokens: no session, or a session the cloud ended, is "signed out".
[[nodiscard]] std::shared_ptr<ResolverTokens> session_tokens(auth::TokenManager tokens);

// The lookup's own client on the cloud API.
[[nodiscard]] std::expected<platform::http::ApiClient, platform::PlatformError> make_resolve_client(
    async::Runtime& runtime, std::string base_url, std::string agent_version);

class HttpKeyResolver final : public qv::local_api::KeyResolver {
 public:
  HttpKeyResolver(platform::http::ApiClient client, std::shared_ptr<ResolverTokens> tokens);

  [[nodiscard]] boost::asio::awaitable<std::expected<qv::local_api::Resolution, qv::local_api::ResolveError>> resolve(
      std::string api_key) override;

 private:
  platform::http::ApiClient client_;
  std::shared_ptr<ResolverTokens> tokens_;
};

}  // namespace qv::app::local_api
