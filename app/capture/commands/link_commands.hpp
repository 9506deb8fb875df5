// capture/commands/link_commands.hpp - the command that links the TikTok account signed in in Chrome.
//
// `capture_link_tiktok` opens the TikTok login window (login_flow.cpp; refused while a capture
// session runs), and once an account is signed in verifies it with the cloud, which updates the
// ownership cache; there is no cache fallback here. The reply, snake_case keys in this order:
//   {"result": "verified" | "mismatch" | "taken" | "no_session" | "unavailable" | "locked",
//    "link": <the cloud's TikTok link, only for "verified", else null>,
//    "linked_unique_id": <only for "mismatch", else null>, "presented_unique_id": <likewise>}
// A window that ends without an account (nobody signed in, cancelled, closed, time up, an
// unreadable account) replies "no_session"; a cloud that cannot be reached or refuses otherwise,
// "unavailable". A login window that cannot run fails with a `CommandError` whose code is the
// capture error's and whose key is "agent:capture.end_reason.<code>" for "chrome_not_found" and
// "launch_failed", "agent:capture.errors.<code>" for every other code. The waiting window is
// cancelled by `capture_link_tiktok_cancel` (login_commands.hpp).
//
// Log records: "capture.tiktok_link.failed" (info; code), "capture.tiktok_link.done" (info; result
// as "Verified", "Mismatch", "Taken", "NoSession", "Unavailable" or "Locked").
//
// Lives on: runtime workers.
// Errors: qv::app::platform::CommandError.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "capture/ownership/ownership_verifier.hpp"
#include "capture/service/capture_service.hpp"
#include "platform/cloud/tiktok_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::capture {

// Values are only ever appended.
enum class LinkResult : std::uint8_t { Verified, Mismatch, Taken, NoSession, Unavailable, Locked };

constexpr auto json_shape(std::type_identity<LinkResult>) {
  return json::enumeration<LinkResult>({{"verified", LinkResult::Verified},
                                        {"mismatch", LinkResult::Mismatch},
                                        {"taken", LinkResult::Taken},
                                        {"no_session", LinkResult::NoSession},
                                        {"unavailable", LinkResult::Unavailable},
                                        {"locked", LinkResult::Locked}});
}

// "Verified", "Mismatch", "Taken", "NoSession", "Unavailable", "Locked".
[[nodiscard]] std::string_view log_name(LinkResult result) noexcept;

struct LinkTikTokReply {
  LinkResult result = LinkResult::NoSession;
  std::optional<platform::cloud::TikTokLinkDto> link;
  std::optional<std::string> linked_unique_id;
  std::optional<std::string> presented_unique_id;

  friend bool operator==(const LinkTikTokReply&, const LinkTikTokReply&) = default;
};

constexpr auto json_shape(std::type_identity<LinkTikTokReply>) {
  return json::record<LinkTikTokReply>("LinkTikTokReply", json::field("result", &LinkTikTokReply::result),
                                       json::field("link", &LinkTikTokReply::link),
                                       json::field("linked_unique_id", &LinkTikTokReply::linked_unique_id),
                                       json::field("presented_unique_id", &LinkTikTokReply::presented_unique_id));
}

[[nodiscard]] boost::asio::awaitable<std::expected<LinkTikTokReply, platform::CommandError>> capture_link_tiktok(
    CaptureService& service, OwnershipVerifier& verifier);

}  // namespace qv::app::capture
