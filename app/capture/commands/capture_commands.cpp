// capture/commands/capture_commands.cpp - start, stop and status replies.
#include "capture/commands/capture_commands.hpp"

#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

constexpr log::Target kLog{"capture"};

tiktok_capture::CaptureStatusView view_of(const tiktok_capture::CaptureStatus& status, const CaptureService& service) {
  return tiktok_capture::CaptureStatusView::from(status, service.gate().observer_allowed());
}

}  // namespace

boost::asio::awaitable<std::expected<tiktok_capture::CaptureStatusView, CaptureErrorBody>> capture_start(
    CaptureStartArgs args, CaptureService& service) {
  auto started = co_await service.start(std::move(args.req));
  if (!started) {
    const CaptureError& error = started.error();
    kLog.info("capture.start_rejected", {{"code", error.code()}});
    co_return std::unexpected(CaptureErrorBody{std::string(error.code()), error.checked});
  }
  co_return view_of(*started, service);
}

boost::asio::awaitable<tiktok_capture::CaptureStatusView> capture_stop(CaptureService& service) {
  const tiktok_capture::CaptureStatus stopped = co_await service.stop();
  co_return view_of(stopped, service);
}

tiktok_capture::CaptureStatusView capture_status(const CaptureService& service) {
  return view_of(service.status(), service);
}

}  // namespace qv::app::capture
