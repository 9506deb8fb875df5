// qv/db/statement_cache.hpp - the prepared statements a connection keeps and lends out.
//
// Preparing is a large part of a small write, so the connection keeps the statements that
// `execute` and `prepare_cached` prepared, keyed by their SQL text, and lends them out: the
// borrowing `Statement` hands its engine statement back, reset and cleared, when it is destroyed.
// A kept statement that is out is never lent twice nor dropped; of the others at most
// kCachedStatements are kept, the least recently used one finalized to make room.
//
// Lives on: the thread using its connection; it is destroyed before the connection closes, after
// every statement it lent.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qv/db/statement.hpp"

struct sqlite3_stmt;

namespace qv::db::detail {

inline constexpr std::size_t kCachedStatements = 64;

// One kept statement; `lent` while a `Statement` borrows it.
struct StatementSlot {
  std::string sql;
  sqlite3_stmt* handle = nullptr;
  bool lent = false;
};

class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache();

  // The statement kept for `sql`, lent and now the most recently used; none when no statement is
  // kept for it or the kept one is already out.
  [[nodiscard]] std::optional<Statement> lend(std::string_view sql);
  // `statement`, freshly prepared for `sql`, kept and lent. When a statement for `sql` is kept
  // already (and out), or every kept statement is out, it stays the caller's own.
  [[nodiscard]] Statement keep(std::string_view sql, Statement statement);

 private:
  std::list<StatementSlot> slots_;  // most recently used first; nodes never move
  // Keys view the texts held by `slots_`.
  std::unordered_map<std::string_view, std::list<StatementSlot>::iterator> index_;
};

}  // namespace qv::db::detail
