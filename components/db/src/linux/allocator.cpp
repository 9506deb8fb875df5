// qv/db/allocator.cpp - glibc's trim threshold raised for the writer's short-lived allocations.
#include "qv/db/allocator.hpp"

#include <malloc.h>

namespace qv::db {

void keep_freed_memory() noexcept { mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreedMemoryBytes)); }

}  // namespace qv::db
