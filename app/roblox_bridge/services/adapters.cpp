// roblox_bridge/services/adapters.cpp - tokens, the flag and the uplink's construction.
#include "roblox_bridge/services/adapters.hpp"

#include <utility>
#include <variant>

#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "platform/cloud/flags.hpp"
#include "qv/log/log.hpp"
#include "qv/roblox_uplink/database_store.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/roblox_uplink/uplink.hpp"

namespace qv::app::roblox_bridge {
namespace {

constexpr log::Target kLog{"roblox_bridge"};

std::expected<std::string, roblox_uplink::UplinkError> token_or_error(
    std::expected<std::string, platform::AuthError> token) {
  if (!token) return std::unexpected(roblox_uplink::UplinkError{roblox_uplink::Code::TokenUnavailable, auth::error_text(token.error())});
  return std::move(*token);
}

bool signed_out(const platform::AuthError& error) {
  return std::holds_alternative<platform::AuthError::NotLoggedIn>(error.value) ||
         std::holds_alternative<platform::AuthError::SessionEnded>(error.value);
}

boost::asio::awaitable<FlagRead> read_flag_once(auth::TokenManager tokens, platform::http::ApiClient api) {
  auto attempt = [api](std::string token) { return platform::cloud::fetch_flags(api, std::move(token)); };
  auto pending = auth::authed_request(std::move(tokens), std::move(attempt));
  auto answer = co_await std::move(pending);
  if (!answer) {
    if (signed_out(answer.error())) co_return FlagRead::Off;
    kLog.info("roblox_bridge.flags_unavailable", {{"error", auth::error_text(answer.error())}});
    co_return FlagRead::Unknown;
  }
  if (!answer->has_value()) co_return FlagRead::Unknown;
  co_return (*answer)->enabled(platform::cloud::flag::kRobloxBridge) ? FlagRead::On : FlagRead::Off;
}

boost::asio::awaitable<std::shared_ptr<roblox_uplink::Uplink>> build_once(UplinkInputs inputs) {
  std::expected<void, std::string> schema = co_await roblox_uplink::create_outbox_schema(inputs.database);
  if (!schema) {
    kLog.error("roblox_bridge.schema_failed", {{"error", schema.error()}});
    co_return nullptr;
  }
  auto transport = roblox_uplink::make_http_transport(
      roblox_uplink::TransportSettings{inputs.api_base, inputs.user_agent}, *inputs.runtime);
  if (!transport) {
    kLog.error("roblox_bridge.http_failed", {{"error", transport.error().message()}});
    co_return nullptr;
  }
  co_return roblox_uplink::Uplink::create(roblox_uplink::UplinkParts{
      std::move(*transport), roblox_uplink::make_database_store(inputs.database), inputs.tokens, inputs.clock,
      roblox_uplink::spawn_on(*inputs.runtime)});
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> SessionTokens::access_token() {
  auto token = co_await tokens_.access_token();
  co_return token_or_error(std::move(token));
}

boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> SessionTokens::refresh() {
  auto token = co_await tokens_.refresh_after_expired();
  co_return token_or_error(std::move(token));
}

std::function<boost::asio::awaitable<FlagRead>()> flag_reader(auth::TokenManager tokens, platform::http::ApiClient api) {
  return [tokens = std::move(tokens), api = std::move(api)] { return read_flag_once(tokens, api); };
}

std::function<boost::asio::awaitable<std::shared_ptr<roblox_uplink::Uplink>>()> uplink_builder(UplinkInputs inputs) {
  return [inputs = std::move(inputs)] { return build_once(inputs); };
}

}  // namespace qv::app::roblox_bridge
