// capture/runner/page_probes.hpp - the TikTok web answers a capture session reads from inside its page.
//
// The session cookie rule, the account probe ("/passport/web/account/info/...") and the room
// lookup ("/api-live/user/room?...&uniqueId=<handle>"). The URL expressions are JavaScript source
// for the page fetch: every value is written as a JSON string literal, and the handle is
// percent-encoded by the page itself, so no outside text can change the script.
//
// Lives on: any thread (pure functions).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/lifecycle/probe_results.hpp"
#include "capture/runner/browser_port.hpp"

namespace qv::app::capture {

inline constexpr std::int64_t kProbeFetchTimeoutMs = 10'000;
inline constexpr std::string_view kAccountProbePath =
    "/passport/web/account/info/?aid=1459&app_name=tiktok_web&device_platform=web_pc";
inline constexpr std::string_view kRoomLookupPath = "/api-live/user/room?aid=1988&sourceType=54&uniqueId=";
// The room lookup's "statusCode" for a handle TikTok does not know.
inline constexpr std::int64_t kUnknownUserStatusCode = 19881007;

// A non-empty "sessionid", "sid_tt", "sessionid_ss" or "sid_guard" cookie.
[[nodiscard]] bool has_session_cookie(const std::vector<Cookie>& cookies);

// The account probe's URL expression, and the reading of its answer.
[[nodiscard]] std::string account_probe_expression();
[[nodiscard]] AccountProbe read_account_probe(const FetchResponse& reply);

// The numeric id and handle of the room lookup's user.
struct RoomOwner {
  std::string user_id;
  std::string unique_id;
  friend bool operator==(const RoomOwner&, const RoomOwner&) = default;
};
struct RoomAnswer {
  RoomResult result;
  std::optional<RoomOwner> owner;
  friend bool operator==(const RoomAnswer&, const RoomAnswer&) = default;
};

[[nodiscard]] std::string room_lookup_expression(std::string_view unique_id);
// `reply` is nothing when the page gave no answer.
[[nodiscard]] RoomAnswer read_room_lookup(const std::optional<FetchResponse>& reply);

// 1 to 20 ASCII digits.
[[nodiscard]] bool is_numeric_id(std::string_view text);

}  // namespace qv::app::capture
