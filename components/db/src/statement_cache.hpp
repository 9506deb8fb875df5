// qv/db/statement_cache.hpp - the prepared statements a connection keeps for `execute`.
//
// Preparing is a large part of a small write, so `Connection::execute` keeps the statements it
// prepared, keyed by their SQL text, and reuses them reset and cleared. At most
// kCachedStatements are kept; the least recently used one is finalized to make room.
//
// Lives on: the thread using its connection; it is destroyed before the connection closes.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "qv/db/statement.hpp"

namespace qv::db::detail {

inline constexpr std::size_t kCachedStatements = 64;

class StatementCache {
 public:
  // The statement kept for `sql`, now the most recently used; null when there is none.
  [[nodiscard]] Statement* find(std::string_view sql);
  // Keeps `statement` for `sql` (not yet kept), dropping the least recently used one when full.
  Statement& keep(std::string_view sql, Statement statement);

 private:
  using Entry = std::pair<std::string, Statement>;

  std::list<Entry> entries_;  // most recently used first
  // Keys view the texts held by `entries_`, whose nodes never move.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace qv::db::detail
