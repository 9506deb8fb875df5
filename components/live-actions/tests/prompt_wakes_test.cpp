// Tests of the live threads' scheduling settings on a real thread of this machine.
#include "qv/live_actions/prompt_wakes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::live_actions {
namespace {

// The kernel's `struct sched_attr`, first layout.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

std::uint64_t slice_ns() {
  SchedAttr attr{};
  return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0U) == 0 ? attr.sched_runtime : 0;
}

TEST(PromptWakes, ThreadGetsTheLeastSlackAndAShortSliceAndKeepsItsNiceValue) {
  std::thread([] {
    const auto tid = static_cast<id_t>(gettid());
    ASSERT_EQ(setpriority(PRIO_PROCESS, tid, 5), 0) << "raising nice needs no right";
    const std::uint64_t default_slice = slice_ns();  // 0 before Linux 6.12, which has no slices to set
    prefer_prompt_wakes();
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 1);
    EXPECT_EQ(getpriority(PRIO_PROCESS, tid), 5) << "a thread made nicer is not made greedier";
    if (default_slice != 0) {
      EXPECT_EQ(slice_ns(), 100'000U);
    }
  }).join();
}

}  // namespace
}  // namespace qv::live_actions
