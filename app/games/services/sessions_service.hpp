// games/services/sessions_service.hpp - one page of the user's game sessions, as the cloud sends it.
//
// Lives on: the calling task (stateless).
// Errors: CommandError from `command_error_from_auth`.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/cloud/game_sessions_records.hpp"
#include "platform/errors/command_error.hpp"

namespace qv::app::games {

// The page after `cursor` (none: the first), only of `game_id` when one is given; both are
// non-empty when given and go into the query as they are.
[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::GameSessionsPageDto, platform::CommandError>>
sessions_page(auth::AuthService service, std::optional<std::string> game_id, std::optional<std::string> cursor);

}  // namespace qv::app::games
