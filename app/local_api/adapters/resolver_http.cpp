// local_api/adapters/resolver_http.cpp - the resolve request, its statuses and the one token refresh.
#include "local_api/adapters/resolver_http.hpp"

#include <optional>
#include <type_traits>
#include <variant>

#include "platform/http/json_request.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::local_api {
namespace {

namespace la = qv::local_api;
namespace http = platform::http;

// Exchanges a game API key for the game it belongs to by posting it to the cloud with the
// signed-in user's bearer token. The token source reduces every session failure to signed out or
// failed, and the resolver turns those, network errors and refused statuses into the few errors
// its callers know. A 200 answer is read strictly and then checked field by field, so a resolution
// is handed out whole or not at all. One refused bearer is refreshed and the request repeated
// once.
constexpr log::Target kLog{"local_api.adapters"};
constexpr std::string_view kResolvePath = "/v1/agent/games/resolve";

// The cloud's answer as it reads, before its texts are checked.
struct ResolutionBody {
  std::string game_id;
  std::string key_id;
  std::string key_prefix;
  std::optional<std::string> key_expires_at;
  std::string slug;
  std::string name;
  std::string platform;
  std::int64_t config_version = 0;
  std::string resolved_at;
};

// Ties the JSON keys to the members. The quoted keys are the contract with the cloud: a member can
// be renamed freely, a key cannot.
constexpr auto json_shape(std::type_identity<ResolutionBody>) {
  return json::record<ResolutionBody>(
      "Resolution", json::field("game_id", &ResolutionBody::game_id), json::field("key_id", &ResolutionBody::key_id),
      json::field("key_prefix", &ResolutionBody::key_prefix),
      json::field("key_expires_at", &ResolutionBody::key_expires_at), json::field("slug", &ResolutionBody::slug),
      json::field("name", &ResolutionBody::name), json::field("platform", &ResolutionBody::platform),
      json::field("config_version", &ResolutionBody::config_version),
      json::field("resolved_at", &ResolutionBody::resolved_at));
}

// Matches the exact spelling `as_str` gives, case included. A platform added to the enum must be
// added to this list too, or answers naming it are dropped as unreadable.
std::optional<la::GamePlatform> platform_named(std::string_view name) {
  for (const auto platform : {la::GamePlatform::Web, la::GamePlatform::Gta, la::GamePlatform::Roblox}) {
    if (la::as_str(platform) == name) return platform;
  }
  return std::nullopt;
}

// One unreadable id, platform or time rejects the whole answer, which `resolve` then reports as
// Unavailable.
std::optional<la::Resolution> read_resolution(std::string_view text) {
  auto body = json::read_text<ResolutionBody>(text);
  if (!body) return std::nullopt;
  auto game_id = text::Uuid::parse_any_form(body->game_id);
  auto key_id = text::Uuid::parse_any_form(body->key_id);
  auto platform = platform_named(body->platform);
  auto resolved_at = text::parse_rfc3339_ms(body->resolved_at);
  if (!game_id || !key_id || !platform || !resolved_at) return std::nullopt;
  la::Resolution out;
  // A key without an expiry leaves `out.key_expires_at_ms` at its default, while an expiry that is
  // present but unreadable rejects the answer, so it is not mistaken for a key that has none.
  if (body->key_expires_at) {
    auto expires = text::parse_rfc3339_ms(*body->key_expires_at);
    if (!expires) return std::nullopt;
    out.key_expires_at_ms = *expires;
  }
  out.game_id = *game_id;
  out.key_id = *key_id;
  out.key_prefix = std::move(body->key_prefix);
  out.slug = std::move(body->slug);
  out.name = std::move(body->name);
  out.platform = *platform;
  out.config_version = body->config_version;
  out.resolved_at_ms = *resolved_at;
  return out;
}

// The "code" of the cloud's error envelope, or "".
std::string error_code(std::string_view body) {
  // A body that is not JSON, or has another structure, gives "" and the caller then decides by
  // status alone. {"error":{"code":"GAME_NOT_VISIBLE"}} gives GAME_NOT_VISIBLE; a numeric code
  // gives "".
  const auto parsed = json::read_text<json::Value>(body);
  if (!parsed || !parsed->is_object()) return {};
  const auto error = parsed->find("error");
  if (error == parsed->end() || !error->is_object()) return {};
  const auto code = error->find("code");
  return code != error->end() && code->is_string() ? code->get<std::string>() : std::string();
}

la::ResolveError token_error(TokenFailure failure) {
  return failure == TokenFailure::SignedOut ? la::ResolveError::SignedOut : la::ResolveError::Unavailable;
}

// Adapts the session's token manager to the resolver's interface, so that `resolve` depends on two
// failure kinds instead of the platform's error variants.
class SessionTokens final : public ResolverTokens {
 public:
  explicit SessionTokens(auth::TokenManager tokens) : tokens_(std::move(tokens)) {}
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> access_token() override {
    co_return judged(co_await tokens_.access_token());
  }
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> refresh_after_expired() override {
    co_return judged(co_await tokens_.refresh_after_expired());
  }

 private:
  static std::expected<std::string, TokenFailure> judged(std::expected<std::string, platform::AuthError> token) {
    if (token) return std::move(*token);
    // Only a missing or ended session counts as signed out; any other kind becomes Failed, which
    // `token_error` reports as Unavailable.
    const auto& kind = token.error().value;
    const bool signed_out = std::holds_alternative<platform::AuthError::NotLoggedIn>(kind) ||
                            std::holds_alternative<platform::AuthError::SessionEnded>(kind);
    return std::unexpected(signed_out ? TokenFailure::SignedOut : TokenFailure::Failed);
  }
  auth::TokenManager tokens_;
};

}  // namespace

std::shared_ptr<ResolverTokens> session_tokens(auth::TokenManager tokens) {
  return std::make_shared<SessionTokens>(std::move(tokens));
}

std::expected<http::ApiClient, platform::PlatformError> make_resolve_client(async::Runtime& runtime,
                                                                           std::string base_url,
                                                                           std::string agent_version) {
  http::ApiClientOptions options;
  options.base_url = std::move(base_url);
  options.agent_version = std::move(agent_version);
  // Both pools get the same limits, so a resolve request is bounded alike whichever pool carries
  // it.
  options.main_pool = {kResolveConnectTimeoutMs, kResolveTotalTimeoutMs};
  options.long_pool = {kResolveConnectTimeoutMs, kResolveTotalTimeoutMs};
  return http::ApiClient::create(runtime, std::move(options));
}

HttpKeyResolver::HttpKeyResolver(http::ApiClient client, std::shared_ptr<ResolverTokens> tokens)
    : client_(std::move(client)), tokens_(std::move(tokens)) {}

// `api_key` is taken by value because the coroutine outlives the call that starts it. The members
// are used after each suspension, so the resolver must stay alive until the awaitable finishes.
boost::asio::awaitable<std::expected<la::Resolution, la::ResolveError>> HttpKeyResolver::resolve(
    std::string api_key) {
  auto token = co_await tokens_->access_token();
  if (!token) co_return std::unexpected(token_error(token.error()));
  // Built once, outside the loop, since `api_key` is moved into it; a repeat sends the same text.
  const std::string body = json::to_text(json::Value{{"api_key", std::move(api_key)}});
  // The loop has no condition of its own: every path returns except a first 401 followed by a
  // successful refresh, so at most two requests are sent.
  for (int attempt = 0;; ++attempt) {
    // Token, path and body are copied on each pass because the send below consumes its arguments
    // and a second pass needs them again.
    std::optional<std::string> bearer = *token;
    std::string path(kResolvePath);
    std::string text = body;
    const http::SentRequest sent =
        co_await http::send_json_unjudged(client_, http::Method::Post, std::move(path), std::move(bearer), std::move(text));
    if (!sent.outcome) {
      kLog.warn("local_api.resolve.network",
                {{"msg", "local_api.resolve.network"}, {"request_id", sent.request_id}, {"error", sent.outcome.error()}});
      co_return std::unexpected(la::ResolveError::Unavailable);
    }
    const auto& answer = *sent.outcome;
    if (answer.status == 200) {
      auto resolution = read_resolution(answer.body);
      if (!resolution) co_return std::unexpected(la::ResolveError::Unavailable);
      co_return std::move(*resolution);
    }
    const std::string code = error_code(answer.body);
    // Also logged for a first 401 that is about to be repeated, so one resolve can leave two of
    // these lines. Neither the API key nor the bearer is among the fields.
    kLog.info("local_api.resolve.rejected", {{"msg", "local_api.resolve.rejected"},
                                             {"request_id", sent.request_id},
                                             {"status", answer.status},
                                             {"code", code}});
    // A 404 is decided by status alone, whereas the 403 and 401 cases below also need their code:
    // a 403 with another code ends as Unavailable.
    if (answer.status == 404) co_return std::unexpected(la::ResolveError::GameInactive);
    if (answer.status == 403 && code == "GAME_NOT_VISIBLE") co_return std::unexpected(la::ResolveError::GameNotVisible);
    // Must come before the refresh: this 401 is about the game's key, not the bearer, and a new
    // token would not change the answer.
    if (answer.status == 401 && code == "GAME_API_KEY_INVALID") co_return std::unexpected(la::ResolveError::UnknownKey);
    // Any other 401 is taken as a stale bearer, once. 401 then 200 gives the resolution; 401 twice
    // gives Unavailable, as does a 500 on the first pass.
    if (answer.status != 401 || attempt > 0) co_return std::unexpected(la::ResolveError::Unavailable);
    // Replaces the token that the next pass dereferences, so a failed refresh has to return here.
    token = co_await tokens_->refresh_after_expired();
    if (!token) co_return std::unexpected(token_error(token.error()));
  }
}

}  // namespace qv::app::local_api
