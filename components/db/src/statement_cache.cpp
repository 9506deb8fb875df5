// qv/db/statement_cache.cpp - lookup, lending, reuse order and eviction of the kept statements.
#include "statement_cache.hpp"

#include <sqlite3.h>

#include <utility>

namespace qv::db::detail {

// Finalizes each kept handle, lent or not, so no borrower may outlive the cache. `keep` adds a
// slot and `lend` finds it again through the index.
StatementCache::~StatementCache() {
  for (StatementSlot& slot : slots_) sqlite3_finalize(slot.handle);
}

std::optional<Statement> StatementCache::lend(std::string_view sql) {
  const auto found = index_.find(sql);
  if (found == index_.end() || found->second->lent) {
    return std::nullopt;
  }
  // Splicing relinks the node without moving it, so index iterators and borrowers' slot pointers
  // stay valid.
  slots_.splice(slots_.begin(), slots_, found->second);
  StatementSlot& slot = *found->second;
  slot.lent = true;
  return Statement(slot.handle, &slot);
}

Statement StatementCache::keep(std::string_view sql, Statement statement) {
  if (index_.contains(sql)) {
    return statement;
  }
  if (slots_.size() >= kCachedStatements) {
    auto oldest = slots_.end();
    while (oldest != slots_.begin()) {
      --oldest;
      if (!oldest->lent) {
        // The index entry goes first, since its key views text freed with the node.
        index_.erase(oldest->sql);
        sqlite3_finalize(oldest->handle);
        slots_.erase(oldest);
        break;
      }
    }
    if (slots_.size() >= kCachedStatements) {
      return statement;
    }
  }
  // The exchange empties `statement`, so its destructor cannot finalize the handle the slot now
  // owns.
  StatementSlot& slot = slots_.emplace_front(StatementSlot{std::string(sql), std::exchange(statement.statement_, nullptr), true});
  index_.emplace(slot.sql, slots_.begin());
  return Statement(slot.handle, &slot);
}

}  // namespace qv::db::detail
