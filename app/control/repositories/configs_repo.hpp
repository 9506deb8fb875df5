// control/repositories/configs_repo.hpp - the table `game_configs`: the stored configurations.
//
// `upsert` is one awaited writer job, false when the table holds a higher version of the game
// (the row stays, the same rule as the cache's, checked in the statement itself); `load` reads one game's row (a `config_json` that does not
// parse loads as null) and `versions` every game with its version, both on the blocking pool.
//
// Lives on: any task.
// Errors: qv::db::Error (a CHECK failure for a version below 1 among them).
#pragma once

#include <expected>
#include <map>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "control/models/cached_config.hpp"
#include "qv/db/database.hpp"

namespace qv::app::control::configs_repo {

[[nodiscard]] boost::asio::awaitable<std::expected<bool, db::Error>> upsert(const db::Database& database,
                                                                          const CachedConfig& config);
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<CachedConfig>, db::Error>> load(
    const db::Database& database, text::Uuid game_id);
[[nodiscard]] boost::asio::awaitable<std::expected<std::map<text::Uuid, std::uint32_t>, db::Error>> versions(
    const db::Database& database);

}  // namespace qv::app::control::configs_repo
