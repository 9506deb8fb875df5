// main/db_ownership_cache.hpp - the TikTok ownership cache of the account links, in the local store.
//
// Removes a user's rows from `tiktok_ownership` through the database writer.
//
// Lives on: any thread; the write runs on the database writer.
// Errors: PlatformError (Storage).
#pragma once

#include "account/services/ownership_cache.hpp"
#include "qv/db/database.hpp"

namespace qv::app::main {

class DbOwnershipCache final : public account::OwnershipCache {
 public:
  explicit DbOwnershipCache(db::Database database) : database_(std::move(database)) {}

  boost::asio::awaitable<std::expected<void, platform::PlatformError>> clear_ownership_cache(
      std::string user_id) override;

 private:
  db::Database database_;
};

}  // namespace qv::app::main
