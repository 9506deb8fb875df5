// metrics/commands/live_now_commands.hpp - the live in progress and the metrics feature flags.
//
// `metrics_live_now` hands back the cloud's "/v1/metrics/live-now" as it came. `metrics_flags`
// reads "/v1/flags/me" on every call and answers {"compare", "csv_export"} from the flags
// "metrics_compare" and "metrics_csv_export" (false when absent; names match exactly); a failed
// read fails the command, it never falls back to false.
//
// Lives on: the calling task (stateless).
// Errors: CommandError as the metrics fetch reports them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <type_traits>

#include "auth/auth_service.hpp"
#include "platform/cloud/metrics_live_now_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::metrics {

struct MetricsFlags {
  bool compare = false;
  bool csv_export = false;

  friend bool operator==(const MetricsFlags&, const MetricsFlags&) = default;
};

constexpr auto json_shape(std::type_identity<MetricsFlags>) {
  return json::record<MetricsFlags>("MetricsFlags", json::field("compare", &MetricsFlags::compare),
                                    json::field("csv_export", &MetricsFlags::csv_export));
}

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LiveNow, platform::CommandError>> metrics_live_now(
    auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<MetricsFlags, platform::CommandError>> metrics_flags(
    auth::AuthService service);

}  // namespace qv::app::metrics
