// qv/db/connection.hpp - one SQLite connection, opened read-write or read-only.
//
// A `Connection` owns its engine handle and closes it when destroyed. Both kinds wait up to
// 5000 ms for a lock held by another connection before a statement fails with "database is
// locked", and both turn on the engine's extended result codes. Neither uses the engine's own
// mutex: a connection is used by one thread at a time (it may move between threads).
// `execute` and `prepare_cached` keep the statements they prepare (up to 64, by SQL text) and
// reuse them, reset and with their bindings cleared; `prepare` always makes a new statement of the
// caller's own.
//
//   auto changed = connection.execute("UPDATE lives SET ended_at = ?2 WHERE live_id = ?1",
//                                     live_id, ended_at);
//
// Lives on: one thread at a time (the writer's connection: "sqlite-writer"; read connections: the
// blocking-pool thread of their read).
// Errors: qv::db::Error (Code::Storage with the engine's message).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "qv/db/error.hpp"
#include "qv/db/statement.hpp"

struct sqlite3;

namespace qv::db {

namespace detail {
class StatementCache;
struct ConnectionAccess;
}  // namespace detail

inline constexpr int kBusyTimeoutMs = 5000;

enum class OpenMode : std::uint8_t {
  // Read-write, creating the file when missing, URI names allowed.
  ReadWriteCreate,
  // Read-only; a missing file fails, nothing is ever created.
  ReadOnly,
};

class Connection {
 public:
  // Opens `path` and sets the busy time-out. A failure closes whatever was opened.
  [[nodiscard]] static std::expected<Connection, Error> open(const std::filesystem::path& path, OpenMode mode);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // One statement; a second statement in `sql` is refused (Code::Invalid).
  [[nodiscard]] std::expected<Statement, Error> prepare(std::string_view sql);
  // As `prepare`, but the statement is the one kept for the same text, lent to the caller and
  // handed back, reset and unbound, when the caller's `Statement` is destroyed. While it is out, the
  // same text gets a new statement of the caller's own, so reads of one query may nest.
  [[nodiscard]] std::expected<Statement, Error> prepare_cached(std::string_view sql);

  // Binds `values` to ?1..?N of `sql` and runs it to the end, reusing the statement kept for the
  // same text (parameters without a value are NULL). Answers the rows changed.
  template <class... Values>
  [[nodiscard]] std::expected<std::int64_t, Error> execute(std::string_view sql, const Values&... values);

  // Runs every statement of a fixed script (migrations, pragmas) in order, skipping rows. For SQL
  // written in the code only: it takes no parameters. A failure names the statement that failed.
  [[nodiscard]] std::expected<void, Error> execute_script(std::string_view sql);

  [[nodiscard]] std::int64_t changes() const;
  [[nodiscard]] std::int64_t last_insert_rowid() const;
  // True between BEGIN and COMMIT / ROLLBACK.
  [[nodiscard]] bool in_transaction() const;

 private:
  friend struct detail::ConnectionAccess;
  explicit Connection(sqlite3* handle) noexcept;

  sqlite3* handle_ = nullptr;
  std::unique_ptr<detail::StatementCache> cache_;  // made on the first statement kept
};

// A read-only connection of its own on `path` with "foreign_keys" ON, as every read uses.
[[nodiscard]] std::expected<Connection, Error> open_read_connection(const std::filesystem::path& path);

template <class... Values>
std::expected<std::int64_t, Error> Connection::execute(std::string_view sql, const Values&... values) {
  // The statement goes back to the connection, reset and unbound, on every path.
  auto statement = prepare_cached(sql);
  if (!statement) {
    return std::unexpected(statement.error());
  }
  std::expected<void, Error> ran = statement->bind_all(values...);
  if (ran) {
    ran = statement->run();
  }
  if (!ran) {
    return std::unexpected(ran.error());
  }
  return changes();
}

}  // namespace qv::db
