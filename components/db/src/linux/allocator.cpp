// qv/db/allocator.cpp - glibc's trim threshold raised for the writer's short-lived allocations,
// and SQLite's allocation statistics off.
#include "qv/db/allocator.hpp"

#include <malloc.h>
#include <sqlite3.h>

namespace qv::db {

void keep_freed_memory() noexcept {
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreedMemoryBytes));
  // Counting every allocation takes a process-wide mutex on each one; nothing reads the counts.
  // Refused (and harmless) once the engine has started.
  static_cast<void>(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0));
}

}  // namespace qv::db
