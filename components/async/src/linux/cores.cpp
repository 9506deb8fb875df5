// qv/async/linux/cores.cpp - the calling thread's CPU affinity, counted.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "qv/async/cores.hpp"

namespace qv::async {

// Counts the CPUs the calling thread may run on: pinned to 2 of 16, it gets 2. If that fails, the
// hardware count serves, at least 1.
std::size_t usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) {
      return static_cast<std::size_t>(count);
    }
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace qv::async
