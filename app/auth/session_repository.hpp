// auth/session_repository.hpp - the one-row `session` table: the summary of the stored session.
//
// The row (id 1) holds who is logged in, since when, the access token's "sid" claim and when the
// refresh token expires; never a token. `load` reads it on the blocking pool with a read-only
// connection (a roles text that is not a JSON array of strings reads as no roles); `save`
// (upsert) and `clear` are awaited jobs of the database writer.
//
// Lives on: any thread; copies share the database handle.
// Errors: qv::app::platform::PlatformError (Storage) with the database layer's message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/session_state.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/db/database.hpp"

namespace qv::app::auth {

struct SessionRecord {
  std::string user_id;
  std::string email;
  std::string sid;  // empty when the access token carried none
  std::vector<std::string> roles;
  bool must_change_password = false;
  std::int64_t logged_in_at_ms = 0;
  std::int64_t refresh_expires_at_ms = 0;
  bool email_verified = true;

  [[nodiscard]] SessionSummary summary() const;

  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

class SessionRepository {
 public:
  explicit SessionRepository(db::Database database) : database_(std::move(database)) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<SessionRecord>, platform::PlatformError>> load()
      const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> save(SessionRecord record) const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> clear() const;

 private:
  db::Database database_;
};

}  // namespace qv::app::auth
