// capture/runner/ownership_port.cpp - the port's defaults and the accept-all stand-in.
#include "capture/runner/ownership_port.hpp"

#include <utility>

namespace qv::app::capture {

boost::asio::awaitable<void> OwnershipPort::fill_user_id(std::string, std::string) { co_return; }

boost::asio::awaitable<bool> OwnershipPort::last_gift_upload() { co_return false; }

boost::asio::awaitable<void> OwnershipPort::upload_regional_gifts(tiktok_capture::RegionalGiftCatalogue) { co_return; }

boost::asio::awaitable<LinkContext> AcceptAllOwnership::link_context() { co_return LinkContext{}; }

boost::asio::awaitable<OwnershipDecision> AcceptAllOwnership::cached_ownership(tiktok_capture::TikTokAccount account) {
  co_return OwnershipDecision{OwnershipDecision::Verified{std::move(account.unique_id),
                                                          tiktok_capture::OwnershipResult::Verified}};
}

}  // namespace qv::app::capture
