// qv/roblox_uplink/token_source.hpp - the signed-in user's access token, as the uplink asks for it.
//
// Lives on: any thread; shared by every worker.
// Errors: qv::roblox_uplink::UplinkError (TokenUnavailable with the underlying error's display text).
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/roblox_uplink/error.hpp"

namespace qv::roblox_uplink {

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // The current access token.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, UplinkError>> access_token() = 0;
  // A new token after the cloud answered that the last one expired.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, UplinkError>> refresh() = 0;
};

}  // namespace qv::roblox_uplink
