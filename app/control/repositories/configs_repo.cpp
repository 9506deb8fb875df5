// control/repositories/configs_repo.cpp - the SQL of the table `game_configs`.
#include "control/repositories/configs_repo.hpp"

#include <utility>

#include "qv/json/parse_value.hpp"

namespace qv::app::control::configs_repo {

boost::asio::awaitable<std::expected<bool, db::Error>> upsert(const db::Database& database,
                                                            const CachedConfig& config) {
  // Lambdas are named before the await: GCC 12 destroys a temporary in a co_await operand twice.
  auto job = [id = config.game_id.to_string(), version = std::int64_t{config.config_version}, etag = config.etag,
              is_default = config.is_default, document = json::to_text(config.document),
              fetched_at = config.fetched_at](db::Connection& c) {
    return c.execute(
        "INSERT INTO game_configs (game_id, config_version, etag, is_default, config_json, fetched_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(game_id) DO UPDATE SET config_version = "
        "excluded.config_version, etag = excluded.etag, is_default = excluded.is_default, config_json = "
        "excluded.config_json, fetched_at = excluded.fetched_at "
        "WHERE excluded.config_version >= game_configs.config_version",
        id, version, etag, is_default, document, fetched_at);
  };
  auto written = co_await database.write(std::move(job));
  if (!written) co_return std::unexpected(written.error());
  co_return *written > 0;
}

boost::asio::awaitable<std::expected<std::optional<CachedConfig>, db::Error>> load(const db::Database& database,
                                                                                 text::Uuid game_id) {
  auto select = [game_id](db::Connection& c) -> std::expected<std::optional<CachedConfig>, db::Error> {
    auto statement = c.prepare(
        "SELECT game_id, config_version, etag, is_default, config_json, fetched_at FROM game_configs WHERE game_id = ?1");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(game_id.to_string()); !bound) return std::unexpected(bound.error());
    auto step = statement->step();
    if (!step) return std::unexpected(step.error());
    if (!*step) return std::nullopt;
    CachedConfig config;
    config.game_id = game_id;
    config.config_version = static_cast<std::uint32_t>(statement->column_int64(1));
    config.etag = statement->column_text(2);
    config.is_default = statement->column_int64(3) != 0;
    config.document = json::parse_value(statement->column_text(4)).value_or(nullptr);
    config.fetched_at = statement->column_text(5);
    return config;
  };
  auto loaded = co_await database.read(std::move(select));
  co_return loaded;
}

boost::asio::awaitable<std::expected<std::map<text::Uuid, std::uint32_t>, db::Error>> versions(
    const db::Database& database) {
  auto select = [](db::Connection& c) -> std::expected<std::map<text::Uuid, std::uint32_t>, db::Error> {
    auto statement = c.prepare("SELECT game_id, config_version FROM game_configs");
    if (!statement) return std::unexpected(statement.error());
    std::map<text::Uuid, std::uint32_t> found;
    for (;;) {
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      if (!*step) return found;
      auto id = text::Uuid::parse_canonical(statement->column_text(0));
      if (id) found[*id] = static_cast<std::uint32_t>(statement->column_int64(1));
    }
  };
  auto listed = co_await database.read(std::move(select));
  co_return listed;
}

}  // namespace qv::app::control::configs_repo
