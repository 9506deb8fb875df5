// qv/db/statement_cache.cpp - lookup, reuse order and eviction of the kept statements.
#include "statement_cache.hpp"

namespace qv::db::detail {

Statement* StatementCache::find(std::string_view sql) {
  const auto found = index_.find(sql);
  if (found == index_.end()) {
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->second;
}

Statement& StatementCache::keep(std::string_view sql, Statement statement) {
  if (entries_.size() >= kCachedStatements) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(std::string(sql), std::move(statement));
  index_.emplace(entries_.front().first, entries_.begin());
  return entries_.front().second;
}

}  // namespace qv::db::detail
