// main/db_ownership_cache.cpp - the ownership rows' removal.
#include "main/db_ownership_cache.hpp"

namespace qv::app::main {

// Deletes one user's ownership rows as a job on the database writer; the caller resumes once the
// job has answered, and a database failure reaches it as a Storage error carrying the message.
boost::asio::awaitable<std::expected<void, platform::PlatformError>> DbOwnershipCache::clear_ownership_cache(
    std::string user_id) {
  auto remove = [user = std::move(user_id)](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute("DELETE FROM tiktok_ownership WHERE user_id = ?1", user);
    if (!changed) return std::unexpected(changed.error());
    // The number of rows removed is dropped, so a user without rows counts as success.
    return {};
  };
  auto done = co_await database_.write(std::move(remove));
  if (!done) co_return std::unexpected(platform::PlatformError::storage(done.error().message()));
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace qv::app::main
