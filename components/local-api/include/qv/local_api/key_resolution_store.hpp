// qv/local_api/key_resolution_store.hpp - the SQLite cache of key resolutions.
//
// Rows of "local_api_key_resolutions" by key digest (the key itself is never stored): get, put
// (insert or replace), remove and list (newest resolved_at first), each one fixed statement on
// the store's own read-write connection to agent.db (busy wait 5000 ms), serialised by a mutex.
// Times are written as "%Y-%m-%dT%H:%M:%S.mmmZ" (whole milliseconds) and read as any RFC 3339
// text; a platform text other than the three names reads as web. A row that does not map (a
// game_id that is no UUID, a column of the wrong storage class) fails get, and fails list as a
// whole, with a conversion text naming the column.
//
// Lives on: any thread, blocking: callers on the runtime use its blocking pool.
// Errors: the database's display text.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "qv/db/connection.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::local_api {

class SqliteKeyResolutionStore final : public KeyResolutionStore {
 public:
  // Opens agent.db read-write (the migrations have made the table).
  [[nodiscard]] static std::expected<std::shared_ptr<SqliteKeyResolutionStore>, std::string> open(
      const std::filesystem::path& database);
  explicit SqliteKeyResolutionStore(db::Connection connection);

  [[nodiscard]] std::expected<std::optional<Resolution>, std::string> get(const std::string& key_sha256) override;
  [[nodiscard]] std::expected<void, std::string> put(const std::string& key_sha256, const Resolution& resolution) override;
  [[nodiscard]] std::expected<bool, std::string> remove(const std::string& key_sha256) override;
  [[nodiscard]] std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() override;

 private:
  std::mutex mutex_;  // one statement at a time on the connection
  db::Connection connection_;
};

}  // namespace qv::local_api
