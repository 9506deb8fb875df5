// controls/repositories/controls_repo.hpp - the SQL of the table `game_controls`.
//
// One row per game: the document's `game_id` text, its `settings_version` (NULL when absent), the
// written document and the store time as RFC 3339 UTC text with milliseconds. The upsert and the
// clear are each one awaited write job on the database writer; the load is one read on the
// blocking pool with a read-only connection of its own. An upsert whose `current()` is false when
// its job runs writes nothing (a clear queued ahead of it belongs to a newer owner).
//
// Lives on: any thread; the calls run on the calling task.
// Errors: qv::db::Error (the writer gone or silent, the engine's error).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"

namespace qv::app::controls {

struct ControlsRow {
  std::string game_id;
  std::string response_json;
  std::string fetched_at;
};

class ControlsRepo {
 public:
  explicit ControlsRepo(db::Database database) : database_(std::move(database)) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> upsert(std::string game_id,
                                                                             std::optional<std::string> settings_version,
                                                                             std::string response_json,
                                                                             std::string fetched_at,
                                                                             std::function<bool()> current) const;
  [[nodiscard]] boost::asio::awaitable<std::expected<std::vector<ControlsRow>, db::Error>> load() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, db::Error>> clear() const;

 private:
  db::Database database_;
};

}  // namespace qv::app::controls
