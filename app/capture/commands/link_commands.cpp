// capture/commands/link_commands.cpp - the TikTok link reply from the login window and the verification.
#include "capture/commands/link_commands.hpp"

#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

using tiktok_capture::CaptureErrorCode;

constexpr log::Target kLog{"capture"};

platform::CommandError link_failure(const CaptureError& error) {
  const bool launch = error.kind == CaptureErrorCode::ChromeNotFound || error.kind == CaptureErrorCode::LaunchFailed;
  std::string code(error.code());
  std::string key = (launch ? "agent:capture.end_reason." : "agent:capture.errors.") + code;
  return platform::CommandError::with_key(std::move(code), std::move(key));
}

LinkTikTokReply reply_for(VerifyOutcome outcome) {
  if (auto* linked = std::get_if<VerifyOutcome::Linked>(&outcome.value)) {
    return {LinkResult::Verified, std::move(linked->answer.tiktok), std::nullopt, std::nullopt};
  }
  if (auto* mismatch = std::get_if<VerifyOutcome::Mismatch>(&outcome.value)) {
    return {LinkResult::Mismatch, std::nullopt, std::move(mismatch->linked_unique_id),
            std::move(mismatch->presented_unique_id)};
  }
  if (std::holds_alternative<VerifyOutcome::Taken>(outcome.value)) return {LinkResult::Taken, {}, {}, {}};
  if (std::holds_alternative<VerifyOutcome::Locked>(outcome.value)) return {LinkResult::Locked, {}, {}, {}};
  return {LinkResult::Unavailable, {}, {}, {}};
}

LinkTikTokReply done(LinkTikTokReply reply) {
  kLog.info("capture.tiktok_link.done", {{"result", log_name(reply.result)}});
  return reply;
}

}  // namespace

std::string_view log_name(LinkResult result) noexcept {
  switch (result) {
    case LinkResult::Verified:
      return "Verified";
    case LinkResult::Mismatch:
      return "Mismatch";
    case LinkResult::Taken:
      return "Taken";
    case LinkResult::NoSession:
      return "NoSession";
    case LinkResult::Unavailable:
      return "Unavailable";
    case LinkResult::Locked:
      return "Locked";
  }
  return "NoSession";
}

boost::asio::awaitable<std::expected<LinkTikTokReply, platform::CommandError>> capture_link_tiktok(
    CaptureService& service, OwnershipVerifier& verifier) {
  auto login = co_await service.open_login();
  if (!login) {
    kLog.info("capture.tiktok_link.failed", {{"code", login.error().code()}});
    co_return std::unexpected(link_failure(login.error()));
  }
  auto* account = *login ? std::get_if<tiktok_capture::TikTokAccount>(&**login) : nullptr;
  if (account == nullptr) co_return done(LinkTikTokReply{});
  VerifyOutcome outcome = co_await verifier.verify(std::move(*account));
  co_return done(reply_for(std::move(outcome)));
}

}  // namespace qv::app::capture
