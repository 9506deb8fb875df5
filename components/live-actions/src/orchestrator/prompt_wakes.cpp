// orchestrator/prompt_wakes.cpp - real-time scheduling, or else timer slack and a short fair-share
// slice, for the calling thread.
#include "qv/live_actions/prompt_wakes.hpp"

#include <cstdint>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::live_actions {

namespace {

// The kernel's `struct sched_attr` in its first layout (glibc 2.36 declares neither it nor the calls).
struct KernelSchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;  // for a fair-share policy: the slice, in nanoseconds
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

constexpr unsigned long kTimerSlackNs = 1;
constexpr std::uint64_t kSliceNs = 100'000;
// The kernel's SCHED_FLAG_RESET_ON_FORK: threads started by this one begin as fair-share threads.
constexpr std::uint64_t kResetOnFork = 0x01;

bool set_attr(KernelSchedAttr attr) noexcept {
  attr.size = sizeof attr;
  return syscall(SYS_sched_setattr, 0, &attr, 0U) == 0;
}

}  // namespace

void prefer_prompt_wakes() noexcept {
  static_cast<void>(prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0UL, 0UL, 0UL));
  KernelSchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0U) != 0) return;
  const bool fair = attr.sched_policy == SCHED_OTHER || attr.sched_policy == SCHED_BATCH;
  if (!fair) return;
  if (attr.sched_nice <= 0) {
    KernelSchedAttr realtime{};
    realtime.sched_policy = SCHED_FIFO;
    realtime.sched_flags = kResetOnFork;
    realtime.sched_priority = static_cast<std::uint32_t>(sched_get_priority_min(SCHED_FIFO));
    if (set_attr(realtime)) return;
  }
  attr.sched_flags = 0;
  attr.sched_runtime = kSliceNs;
  static_cast<void>(set_attr(attr));
}

}  // namespace qv::live_actions
