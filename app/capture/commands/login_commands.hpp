// capture/commands/login_commands.hpp - the TikTok login window command and the cancel of a waiting login.
//
// `capture_open_login` opens Chrome on the TikTok login page and answers the signed-in account
// {"userId", "uniqueId", "nickname"}, or null when no sign-in completed (cancelled, window closed,
// time up, or an account that cannot be read); a refusal answers the error body {"code",
// "checked"}.
// `capture_link_tiktok_cancel` stops a login that waits for the user and answers whether one
// was waiting; written as "capture.tiktok_link.cancel" (info; cancelled).
//
// Lives on: runtime workers; the cancel is synchronous and never waits.
#pragma once

#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "capture/commands/capture_commands.hpp"
#include "capture/service/capture_service.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<tiktok_capture::AccountView>, CaptureErrorBody>>
capture_open_login(CaptureService& service);
[[nodiscard]] bool capture_link_tiktok_cancel(CaptureService& service);

}  // namespace qv::app::capture
