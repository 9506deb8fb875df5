// platform/cloud/flags.hpp - the user's feature flags: the answer of "/v1/flags/me" and its fetch.
//
// The cloud switches features on or off per user with named booleans. There is no cache: each
// consumer fetches the flags when it needs them (inside the authenticated-request wrapper), looks
// up the names it cares about and decides itself what a failed fetch or an empty answer means.
// The answer {"flags": {name: bool, ...}} reads strictly: "flags" may be missing (no flags) but
// not null, every value must be a boolean, a name given twice keeps its later value, a repeated
// "flags" key and any non-boolean value make the whole answer unreadable; other keys are skipped.
//
// Lives on: any thread (plain values; the fetch runs on the calling task).
// Errors: qv::app::platform::http::ApiError from `fetch_flags`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cloud/call.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

// The flag names the agent reads.
namespace flag {
inline constexpr std::string_view kObserverMode = "observer_mode";
inline constexpr std::string_view kEmailVerificationRequired = "email_verification_required";
inline constexpr std::string_view kTiktokManualAccount = "tiktok_manual_account";
inline constexpr std::string_view kTiktokRelink = "tiktok_relink";
inline constexpr std::string_view kRulesEditor = "rules_editor";
inline constexpr std::string_view kRuleTestEvent = "rule_test_event";
inline constexpr std::string_view kGamesGta = "games_gta";
inline constexpr std::string_view kGamesWeb = "games_web";
inline constexpr std::string_view kRobloxBridge = "roblox_bridge";
inline constexpr std::string_view kMetricsCompare = "metrics_compare";
inline constexpr std::string_view kMetricsCsvExport = "metrics_csv_export";
inline constexpr std::string_view kAgentAutoUpdate = "agent_auto_update";
}  // namespace flag

inline constexpr std::string_view kFlagsPath = "/v1/flags/me";

struct FlagsResponse {
  std::map<std::string, bool, std::less<>> flags;  // by name

  // The flag's value, or nothing when the cloud did not send it.
  [[nodiscard]] std::optional<bool> find(std::string_view name) const;
  // The flag's value, false when the cloud did not send it.
  [[nodiscard]] bool enabled(std::string_view name) const { return find(name).value_or(false); }

  friend bool operator==(const FlagsResponse&, const FlagsResponse&) = default;
};

constexpr auto json_shape(std::type_identity<FlagsResponse>) {
  return json::record<FlagsResponse>("FlagsResponse", json::field("flags", &FlagsResponse::flags, json::kDefault));
}

// GET "/v1/flags/me".
[[nodiscard]] Call<FlagsResponse> fetch_flags(http::ApiClient client, std::string access_token);

}  // namespace qv::app::platform::cloud
