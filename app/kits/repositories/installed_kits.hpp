// kits/repositories/installed_kits.hpp - the SQL of the table `installed_kits`.
//
// One row per game, its nine columns in the order of `InstalledKitRow`. `get` and `list` read on
// the blocking pool with read-only connections of their own; `save` (INSERT OR REPLACE) and
// `remove` are one write job each on the database writer. A row that does not read back (a NULL
// or non-text value in a text column, or a record `read_installed_kit` refuses) fails `get` for
// its game, while `list` skips it with the warning "kits.row_skipped" {game_id, column} so one bad
// row hides neither the other kits nor their web pages.
//
// Lives on: any thread; the calls run on the calling task.
// Errors: qv::app::platform::PlatformError (Storage: the engine's or the writer's text, or why a
// row does not read back).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"
#include "qv/db/database.hpp"
#include "qv/kits_core/installed_kit.hpp"

namespace qv::app::kits {

class InstalledKits {
 public:
  explicit InstalledKits(db::Database database) : database_(std::move(database)) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<kits_core::InstalledKit>, platform::PlatformError>>
  get(std::string game_id) const;
  // In slug order.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::vector<kits_core::InstalledKit>, platform::PlatformError>>
  list() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> save(
      kits_core::InstalledKit kit) const;
  // Removing a game without a row succeeds.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> remove(std::string game_id) const;

 private:
  db::Database database_;
};

}  // namespace qv::app::kits
