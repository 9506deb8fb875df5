// qv/control_channel/config_fetch.hpp - the conditional download of one game's configuration.
//
// GET "/v1/agent/games/{id}/config" with the bearer token and, when an ETag is given (even an
// empty one), "If-None-Match" with it unchanged. A 304 is `NotModified`; a 2xx answer is `Fresh`
// with its ETag (empty unless every byte is a tab or visible ASCII), the parsed body, its
// `config_version` (0 unless a non-negative integer up to 4294967295) and its `is_default`.
//
// Lives on: any task (the API is shared; each call is one request).
// Errors: `Failed` carries the display text of the token or request failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/control_channel/control_api.hpp"
#include "qv/control_channel/ports.hpp"
#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::control_channel {

struct FetchFresh {
  std::string etag;
  json::Value document;
  std::uint32_t config_version = 0;
  bool is_default = false;
};
struct FetchNotModified {};
struct FetchFailed {
  std::string text;
};
using FetchOutcome = std::variant<FetchFresh, FetchNotModified, FetchFailed>;

[[nodiscard]] boost::asio::awaitable<FetchOutcome> fetch_game_config(const ControlApi& api, TokenSource& tokens,
                                                                     text::Uuid game_id,
                                                                     std::optional<std::string> etag);

}  // namespace qv::control_channel
