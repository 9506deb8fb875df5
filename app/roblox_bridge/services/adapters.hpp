// roblox_bridge/services/adapters.hpp - what the bridge takes from the rest of the agent.
//
// `SessionTokens` gives the uplink the signed-in user's access token and its renewal after an
// expiry answer, through the auth service's token manager; a failure reaches the uplink as
// TokenUnavailable with the failure's text. `flag_reader` GETs "/v1/flags/me" for the signed-in
// user (one renewal and one repeat after "AUTH_TOKEN_EXPIRED"): a readable answer gives the flag
// `roblox_bridge` (missing counts as off), nobody signed in gives off, a failed request
// ("roblox_bridge.flags_unavailable" at info with `error`) or an empty answer gives unknown.
// `uplink_builder` makes the outbox tables on the database writer ("roblox_bridge.schema_failed"
// at error on failure), the transport to the events endpoint below `api_base` with the agent's
// User-Agent and the 5 s and 15 s timeouts ("roblox_bridge.http_failed" at error on failure) and
// the uplink over the writer, the tokens and the runtime.
//
// Lives on: any task (the adapters hold handles only).
#pragma once

#include <memory>
#include <string>

#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "roblox_bridge/services/bridge.hpp"

namespace qv::app::roblox_bridge {

class SessionTokens final : public roblox_uplink::TokenSource {
 public:
  explicit SessionTokens(auth::TokenManager tokens) : tokens_(std::move(tokens)) {}
  boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> access_token() override;
  boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> refresh() override;

 private:
  auth::TokenManager tokens_;
};

[[nodiscard]] std::function<boost::asio::awaitable<FlagRead>()> flag_reader(auth::TokenManager tokens,
                                                                            platform::http::ApiClient api);

struct UplinkInputs {
  db::Database database;
  std::string api_base;
  std::string user_agent;
  std::shared_ptr<roblox_uplink::TokenSource> tokens;
  async::Runtime* runtime = nullptr;  // the agent's; outlives the uplink
  async::Clock* clock = nullptr;      // the agent's; outlives the uplink
};

[[nodiscard]] std::function<boost::asio::awaitable<std::shared_ptr<roblox_uplink::Uplink>>()> uplink_builder(
    UplinkInputs inputs);

}  // namespace qv::app::roblox_bridge
