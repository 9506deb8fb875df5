// capture/commands/login_commands.cpp - login window and login cancel replies.
#include "capture/commands/login_commands.hpp"

#include <string>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

constexpr log::Target kLog{"capture"};

}  // namespace

boost::asio::awaitable<std::expected<std::optional<tiktok_capture::AccountView>, CaptureErrorBody>> capture_open_login(
    CaptureService& service) {
  auto login = co_await service.open_login();
  if (!login) {
    const CaptureError& error = login.error();
    co_return std::unexpected(CaptureErrorBody{std::string(error.code()), error.checked});
  }
  if (!*login) co_return std::optional<tiktok_capture::AccountView>{};
  const auto* account = std::get_if<tiktok_capture::TikTokAccount>(&**login);
  if (account == nullptr) co_return std::optional<tiktok_capture::AccountView>{};
  co_return tiktok_capture::AccountView{account->user_id, account->unique_id, account->nickname};
}

bool capture_link_tiktok_cancel(CaptureService& service) {
  const bool cancelled = service.cancel_login();
  kLog.info("capture.tiktok_link.cancel", {{"cancelled", cancelled}});
  return cancelled;
}

}  // namespace qv::app::capture
