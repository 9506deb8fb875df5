// qv/db/connection.cpp - opening connections, preparing statements and running fixed scripts.
#include "qv/db/connection.hpp"

#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "engine_error.hpp"
#include "statement_cache.hpp"

namespace qv::db {

namespace {

// Opens SQLite connections, compiles statements and runs scripts, turning engine failures into
// Error values. A Connection owns its sqlite3 handle and, once prepare_cached() has been used, a
// cache of statements compiled on that handle; moves transfer both, and the cache goes before the
// handle closes. prepare() accepts exactly one statement, while execute_script() compiles and runs
// a text statement by statement. Script errors quote the SQL through excerpt(), whose limit is
// this constant.
constexpr std::size_t kExcerptBytes = 120;

bool only_blank(std::string_view text) {
  for (const char c : text) {
    if (c != ';' && std::isspace(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

// The statement's text on one line, cut to kExcerptBytes at a character boundary.
std::string excerpt(std::string_view sql) {
  std::string line;
  bool blank = false;
  for (const char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      // A blank is only noted here and written before the next visible character, so runs shrink
      // to one space and both ends are trimmed: "\n SELECT  1\n" becomes "SELECT 1".
      blank = !line.empty();
      continue;
    }
    if (blank) {
      line += ' ';
      blank = false;
    }
    line += c;
  }
  if (line.size() <= kExcerptBytes) {
    return line;
  }
  std::size_t cut = kExcerptBytes;
  // line[cut] is the first byte dropped; while it is a UTF-8 continuation byte the cut moves back.
  // With a two-byte "é" at bytes 119 and 120, cut goes from 120 to 119 and the whole letter is
  // left out.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0U) == 0x80U) {
    --cut;
  }
  line.resize(cut);
  return line + "...";
}

// NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at the
// same time.
int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::ReadWriteCreate:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    case OpenMode::ReadOnly:
      return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  }
  return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
}

}  // namespace

std::expected<Connection, Error> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  sqlite3* handle = nullptr;
  const int status = sqlite3_open_v2(path.c_str(), &handle, open_flags(mode), nullptr);
  Connection connection(handle);  // closes the handle on every early return
  if (status != SQLITE_OK) {
    // The message is read while `connection` still holds the handle open; SQLite can return a
    // handle even when opening fails.
    return std::unexpected(detail::engine_error(handle, status));
  }
  sqlite3_extended_result_codes(handle, 1);
  if (const int timeout = sqlite3_busy_timeout(handle, kBusyTimeoutMs); timeout != SQLITE_OK) {
    return std::unexpected(detail::engine_error(handle, timeout));
  }
  return connection;
}

Connection::Connection(sqlite3* handle) noexcept : handle_(handle) {}

Connection::Connection(Connection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    cache_.reset();  // its statements are finalized before their connection closes
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Connection::~Connection() {
  cache_.reset();
  sqlite3_close_v2(handle_);
}

std::expected<Statement, Error> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int status = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (status != SQLITE_OK) {
    return std::unexpected(detail::engine_error(handle_, status));
  }
  Statement statement(raw);
  if (raw == nullptr) {
    return std::unexpected(Error{Code::Invalid, "la consulta no tiene ninguna sentencia"});
  }
  const auto used = static_cast<std::size_t>(tail - sql.data());
  // `tail` points just past the first statement. "SELECT 1; " leaves one blank and passes; "SELECT
  // 1; SELECT 2" leaves a second statement and is refused instead of being silently ignored.
  if (!only_blank(sql.substr(used))) {
    return std::unexpected(Error{Code::Invalid, "la consulta tiene más de una sentencia"});
  }
  return statement;
}

// The first call creates the cache and goes straight to prepare(); later calls ask the cache for
// this SQL text first. A text that fails to compile is never stored.
std::expected<Statement, Error> Connection::prepare_cached(std::string_view sql) {
  if (!cache_) {
    cache_ = std::make_unique<detail::StatementCache>();
  } else if (std::optional<Statement> kept = cache_->lend(sql)) {
    return std::move(*kept);
  }
  auto statement = prepare(sql);
  if (!statement) {
    return std::unexpected(statement.error());
  }
  return cache_->keep(sql, std::move(*statement));
}

// Each statement is compiled only after the previous one has run, so a script can use a table it
// has just created. It stops at the first failure without undoing earlier statements; a caller
// that needs all or nothing opens a transaction around it, as migrate() does.
std::expected<void, Error> Connection::execute_script(std::string_view sql) {
  while (!sql.empty()) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int status = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (status != SQLITE_OK) {
      // The rest of the script starts with the statement that failed.
      return std::unexpected(
          Error{Code::Storage, std::string(sqlite3_errmsg(handle_)) + " (en «" + excerpt(sql) + "»)"});
    }
    const auto used = static_cast<std::size_t>(tail - sql.data());
    const std::string_view text = sql.substr(0, used);
    // Must come before the null check: the `continue` below would otherwise compile the same
    // blanks forever.
    sql.remove_prefix(used);
    if (raw == nullptr) {
      continue;  // blanks or a comment
    }
    Statement statement(raw);
    if (auto ran = statement.run(); !ran) {
      return std::unexpected(Error{Code::Storage, ran.error().detail + " (en «" + excerpt(text) + "»)"});
    }
  }
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(handle_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }

// SQLite turns autocommit off at BEGIN and back on at COMMIT or ROLLBACK.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }

std::expected<Connection, Error> open_read_connection(const std::filesystem::path& path) {
  auto connection = Connection::open(path, OpenMode::ReadOnly);
  if (!connection) {
    return std::unexpected(connection.error());
  }
  // SQLite keeps this setting per connection, not in the file, so it is set again on each one
  // opened here.
  if (auto pragma = connection->execute_script("PRAGMA foreign_keys = ON"); !pragma) {
    return std::unexpected(pragma.error());
  }
  return connection;
}

}  // namespace qv::db
