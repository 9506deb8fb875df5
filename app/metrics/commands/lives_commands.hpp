// metrics/commands/lives_commands.hpp - `metrics_lives_list`: one page of the user's lives as cards.
//
// Logs "metrics.lives.request" {has_cursor} (true for any cursor given, an empty one too) and
// fetches the page with one renewal after an expired token; an answer without a body fails as
// "COMMON_INTERNAL" without a log event of its own.
//
// Lives on: the calling task (stateless).
// Errors: CommandError as the metrics fetch reports them (metrics/services/fetch.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "auth/auth_service.hpp"
#include "metrics/services/lives_service.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::metrics {

struct LivesListArgs {
  std::optional<std::string> cursor;
};

constexpr auto json_shape(std::type_identity<LivesListArgs>) {
  return json::record<LivesListArgs>("LivesListArgs", json::field("cursor", &LivesListArgs::cursor));
}

[[nodiscard]] boost::asio::awaitable<std::expected<LivesView, platform::CommandError>> metrics_lives_list(
    LivesListArgs args, auth::AuthService service);

}  // namespace qv::app::metrics
