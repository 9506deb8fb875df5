// control/services/config_sync.cpp - the conditional download and what follows it.
#include "control/services/config_sync.hpp"

#include <utility>
#include <variant>

#include "control/repositories/configs_repo.hpp"
#include "qv/control_channel/config_fetch.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::control {
namespace {

constexpr log::Target kLog{"control"};

}  // namespace

boost::asio::awaitable<std::expected<CachedConfig, std::string>> ConfigSync::sync_game(
    text::Uuid game_id, std::optional<std::uint32_t> hint) {
  std::optional<CachedConfig> cached = parts_.cache->get(game_id);
  if (hint && cached && cached->config_version == *hint) co_return std::move(*cached);
  std::optional<std::string> etag;
  if (cached) etag = cached->etag;
  control_channel::FetchOutcome outcome =
      co_await control_channel::fetch_game_config(*parts_.api, *parts_.tokens, game_id, std::move(etag));
  if (const auto* failed = std::get_if<control_channel::FetchFailed>(&outcome)) {
    kLog.warn("control.config.download_failed", {{"game_id", game_id.to_string()}, {"error", failed->text}});
    if (!cached) co_return std::unexpected(failed->text);
    cached->stale = true;
    co_return std::move(*cached);
  }
  if (std::holds_alternative<control_channel::FetchNotModified>(outcome)) {
    if (!cached) co_return std::unexpected(std::string("304 sin copia"));
    co_return std::move(*cached);
  }
  auto& fresh = std::get<control_channel::FetchFresh>(outcome);
  CachedConfig config{std::move(fresh.etag), text::format_utc_millis(parts_.clock->now_ms()), std::move(fresh.document),
                      game_id, fresh.config_version, fresh.is_default, false};
  std::expected<bool, db::Error> stored = co_await configs_repo::upsert(parts_.database, config);
  if (!stored) co_return std::unexpected(stored.error().message());
  // A copy older than the stored or cached one (two syncs finishing out of order, a lagging
  // answer) changes nothing and is not announced; the newer copy is the answer.
  if (!*stored || !parts_.cache->insert(config)) {
    if (std::optional<CachedConfig> newer = parts_.cache->get(game_id)) co_return std::move(*newer);
    auto loaded = co_await configs_repo::load(parts_.database, game_id);
    if (!loaded) co_return std::unexpected(loaded.error().message());
    if (!*loaded) co_return std::unexpected(std::string("configuración guardada desaparecida"));
    parts_.cache->insert(**loaded);
    co_return std::move(**loaded);
  }
  kLog.info("control.config.downloaded", {{"game_id", game_id.to_string()}, {"config_version", config.config_version}});
  parts_.updates.send(ConfigUpdated{game_id, config.config_version});
  co_return config;
}

boost::asio::awaitable<void> ConfigSync::restore() {
  auto listed = co_await configs_repo::versions(parts_.database);
  if (!listed) co_return;
  for (const auto& [game_id, version] : *listed) {
    auto loaded = co_await configs_repo::load(parts_.database, game_id);
    if (!loaded) co_return;
    if (*loaded) parts_.cache->insert(std::move(**loaded));
  }
}

}  // namespace qv::app::control
