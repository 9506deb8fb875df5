// qv/keys_inject/worker_clock.cpp - the system's monotonic clock for the input worker.
#include "qv/keys_inject/worker_clock.hpp"

#include <thread>

namespace qv::keys_inject {

std::chrono::steady_clock::time_point SystemWorkerClock::now() { return std::chrono::steady_clock::now(); }

void SystemWorkerClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

void SystemWorkerClock::relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace qv::keys_inject
