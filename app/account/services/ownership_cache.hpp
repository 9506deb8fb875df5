// account/services/ownership_cache.hpp - the port through which the links forget a user's TikTok
// ownership cache.
//
// The capture area keeps, per signed-in user, the TikTok account whose ownership the agent checked
// in Chrome (table `tiktok_ownership`). Once the cloud link to TikTok is gone that record no longer
// means anything, so the links remove the user's rows through this port; the capture area's cache
// implements it as one delete by user id on the database writer.
//
// Lives on: any thread; implementations are called from runtime tasks, several at once.
// Errors: qv::app::platform::PlatformError (a failed delete).
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"

namespace qv::app::account {

class OwnershipCache {
 public:
  virtual ~OwnershipCache() = default;

  // Removes every row of `user_id`; no row is not a failure.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, platform::PlatformError>> clear_ownership_cache(
      std::string user_id) = 0;
};

}  // namespace qv::app::account
