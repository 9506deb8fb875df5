// capture/gates/ownership_logout.hpp - forgets a signed-out user's TikTok ownership cache row.
//
// Remembers the signed-in user's id; when a change of the session store leaves nobody signed in
// after somebody was, that user's row is deleted (a failure writes "capture.ownership.cache_failed",
// warning; error). A different user signing in straight after another deletes nothing. The task
// ends when the session store goes away.
//
// Lives on: one task of the runtime, spawned once by the setup step.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "capture/gates/session_watch.hpp"

namespace qv::app::capture {

// The ownership verifier's cache; the real one deletes the user's `tiktok_ownership` row.
class OwnershipCache {
 public:
  virtual ~OwnershipCache() = default;
  // The failure's text when the row could not be deleted.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, std::string>> clear_ownership_cache(
      std::string user_id) = 0;
};

[[nodiscard]] boost::asio::awaitable<void> run_ownership_logout(SessionWatch& session, OwnershipCache& cache);

}  // namespace qv::app::capture
