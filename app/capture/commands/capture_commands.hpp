// capture/commands/capture_commands.hpp - the capture commands: start, stop and status.
//
// Each answers the session's `CaptureStatusView` (the capture gate's observer flag read at reply
// time). A start that is refused answers the plain error body {"code", "checked"}: the
// `CaptureError` code and, for "chrome_not_found", the Chrome paths that were looked at (empty
// otherwise); the refusal is written as "capture.start_rejected" (info; code).
//
// Lives on: runtime workers; `capture_status` is synchronous and never waits.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "capture/service/capture_service.hpp"
#include "qv/json/shape.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

struct CaptureStartArgs {
  StartCaptureRequest req;
};
constexpr auto json_shape(std::type_identity<CaptureStartArgs>) {
  return json::record<CaptureStartArgs>("CaptureStartArgs", json::field("req", &CaptureStartArgs::req));
}

struct CaptureErrorBody {
  std::string code;
  std::vector<std::string> checked;
  friend bool operator==(const CaptureErrorBody&, const CaptureErrorBody&) = default;
};
constexpr auto json_shape(std::type_identity<CaptureErrorBody>) {
  return json::record<CaptureErrorBody>("CaptureErrorBody", json::field("code", &CaptureErrorBody::code),
                                        json::field("checked", &CaptureErrorBody::checked));
}

[[nodiscard]] boost::asio::awaitable<std::expected<tiktok_capture::CaptureStatusView, CaptureErrorBody>> capture_start(
    CaptureStartArgs args, CaptureService& service);
[[nodiscard]] boost::asio::awaitable<tiktok_capture::CaptureStatusView> capture_stop(CaptureService& service);
[[nodiscard]] tiktok_capture::CaptureStatusView capture_status(const CaptureService& service);

}  // namespace qv::app::capture
