// control/repositories/owner_repo.hpp - whose local control mirrors these are.
//
// `claim_owner` runs as one writer transaction: when the setting "control.owner_user_id" names
// another user, or nobody, it deletes every row of `game_sessions`, `lives`, `game_configs` and
// `local_api_key_resolutions` and stores the new owner. The value is a JSON string, like every
// other setting; an older raw text value is read as that user id.
//
// Lives on: any task; the work runs on the database writer.
// Errors: qv::db::Error (nothing changes then).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::control::owner_repo {

inline constexpr std::string_view kOwnerKey = "control.owner_user_id";

// True when the owner changed (the mirrors were wiped).
[[nodiscard]] boost::asio::awaitable<std::expected<bool, db::Error>> claim_owner(const db::Database& database,
                                                                               std::string user_id,
                                                                               std::int64_t now_ms);

}  // namespace qv::app::control::owner_repo
