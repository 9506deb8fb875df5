// qv/db/allocator.hpp - the process's memory allocator set up for the database writer.
//
// SQLite opens a short-lived table for a CHECK (... IN (...)) list on almost every write and
// frees its page cache when the statement ends. glibc hands such freed memory back to the kernel
// at once and faults it in again at the next statement, which costs more than the write itself
// (about three times the writer's time per event). `keep_freed_memory` raises the amount of freed
// memory the allocator keeps before it trims to 1 MiB. It also turns off SQLite's allocation
// statistics, which take a process-wide mutex on every allocation of every connection (about a
// tenth of the writer's time per event). The agent calls it once at start-up,
// before its threads start; benchmarks call it to measure what the agent does.
#pragma once

#include <cstddef>

namespace qv::db {

inline constexpr std::size_t kKeptFreedMemoryBytes = std::size_t{1} << 20;

void keep_freed_memory() noexcept;

}  // namespace qv::db
