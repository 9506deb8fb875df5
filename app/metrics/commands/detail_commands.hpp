// metrics/commands/detail_commands.hpp - one live's detail, minutes and top gifters.
//
// Each checks the live id first (and the gifters' cursor: letters, digits, "-" and "_" only),
// answering "COMMON_VALIDATION_FAILED" before any token or request, then fetches its record and
// hands it back as decoded; the top gifters' avatars are rewritten (detail_service.hpp).
//
// Lives on: the calling task (stateless).
// Errors: CommandError "COMMON_VALIDATION_FAILED", or as the metrics fetch reports them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "auth/auth_service.hpp"
#include "metrics/services/detail_service.hpp"
#include "platform/cloud/metrics_lives_records.hpp"
#include "platform/cloud/metrics_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::metrics {

struct LiveIdArgs {
  std::string live_id;
};

constexpr auto json_shape(std::type_identity<LiveIdArgs>) {
  return json::record<LiveIdArgs>("LiveIdArgs", json::field("liveId", &LiveIdArgs::live_id));
}

struct TopGiftersArgs {
  std::string live_id;
  std::optional<std::string> cursor;
};

constexpr auto json_shape(std::type_identity<TopGiftersArgs>) {
  return json::record<TopGiftersArgs>("TopGiftersArgs", json::field("liveId", &TopGiftersArgs::live_id),
                                      json::field("cursor", &TopGiftersArgs::cursor));
}

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LiveDetail, platform::CommandError>>
metrics_live_detail(LiveIdArgs args, auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LiveMinutes, platform::CommandError>>
metrics_live_minutes(LiveIdArgs args, auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::TopGiftersPage, platform::CommandError>>
metrics_top_gifters(TopGiftersArgs args, auth::AuthService service, AvatarUrls avatars);

}  // namespace qv::app::metrics
