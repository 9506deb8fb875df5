// control/repositories/owner_repo.cpp - the owner claim as one writer job (the writer runs each job
// atomically and rolls it back when it answers an error).
#include "control/repositories/owner_repo.hpp"

#include <optional>
#include <utility>

#include "qv/json/parse_value.hpp"
#include "qv/json/value.hpp"

namespace qv::app::control::owner_repo {
namespace {

// The stored owner: a JSON string, or the raw text an older agent wrote.
std::string owner_of(const std::string& stored) {
  const auto parsed = json::parse_value(stored);
  return parsed && parsed->is_string() ? parsed->get<std::string>() : stored;
}

std::expected<bool, db::Error> claim(db::Connection& c, const std::string& user_id, std::int64_t now_ms) {
  auto select = c.prepare("SELECT value FROM settings WHERE key = ?1");
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind_all(std::string(kOwnerKey)); !bound) return std::unexpected(bound.error());
  auto row = select->step();
  if (!row) return std::unexpected(row.error());
  if (*row && owner_of(select->column_text(0)) == user_id) return false;
  for (const char* sql : {"DELETE FROM game_sessions", "DELETE FROM lives", "DELETE FROM game_configs",
                          "DELETE FROM local_api_key_resolutions"}) {
    if (auto deleted = c.execute(sql); !deleted) return std::unexpected(deleted.error());
  }
  auto stored = c.execute(
      "INSERT INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO UPDATE SET "
      "value = excluded.value, updated_at_ms = excluded.updated_at_ms",
      std::string(kOwnerKey), json::to_text(json::Value(user_id)), now_ms);
  if (!stored) return std::unexpected(stored.error());
  return true;
}

}  // namespace

boost::asio::awaitable<std::expected<bool, db::Error>> claim_owner(const db::Database& database, std::string user_id,
                                                                 std::int64_t now_ms) {
  auto job = [user = std::move(user_id), now_ms](db::Connection& c) { return claim(c, user, now_ms); };
  auto claimed = co_await database.write(std::move(job));
  co_return claimed;
}

}  // namespace qv::app::control::owner_repo
