// qv/async/cores.hpp - how many cores the process may run on.
//
// The count is of the calling thread's CPU affinity, not of the machine: a process started on a
// subset of the cores (taskset, a container's CPU set) gets as many threads as it can run at
// once, not one per core of the machine, which would only take turns on the same cores.
//
// Lives on: any thread.
#pragma once

#include <cstddef>

namespace qv::async {

// The cores the calling thread may run on; the machine's count when the affinity is unknown,
// at least 1.
[[nodiscard]] std::size_t usable_cores();

}  // namespace qv::async
