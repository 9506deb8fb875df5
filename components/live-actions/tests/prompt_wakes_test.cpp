// Tests of the live threads' scheduling settings on a real thread of this machine.
#include "qv/live_actions/prompt_wakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::live_actions {
namespace prompt_wakes_test {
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

SchedAttr sched_attr() {
  SchedAttr attr{};
  EXPECT_EQ(syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0U), 0);
  return attr;
}

std::uint64_t slice_ns() { return sched_attr().sched_runtime; }

// Takes CAP_SYS_NICE out of the calling thread's effective set (capabilities are per thread).
void drop_cap_sys_nice() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// Whether a thread with the calling thread's rights may take SCHED_FIFO, asked of the kernel on a
// scratch thread.
bool realtime_allowed() {
  bool allowed = false;
  std::thread([&] {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    allowed = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  }).join();
  return allowed;
}

TEST(PromptWakes, ThreadGetsTheLeastSlackAndAShortSliceAndKeepsItsNiceValue) {
  std::thread([] {
    const auto tid = static_cast<id_t>(gettid());
    // At least 5, and never below the nice value the tests were started with (`nice` may have run them).
    const int nicer = std::max(5, sched_attr().sched_nice);
    ASSERT_EQ(setpriority(PRIO_PROCESS, tid, nicer), 0) << "raising nice needs no right";
    const std::uint64_t default_slice = slice_ns();  // 0 before Linux 6.12, which has no slices to set
    prefer_prompt_wakes();
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 1);
    EXPECT_EQ(getpriority(PRIO_PROCESS, tid), nicer) << "a thread made nicer is not made greedier";
    if (default_slice != 0) {
      EXPECT_EQ(slice_ns(), 100'000U);
    }
  }).join();
}

// Passes however the tests are launched (with or without the right to real-time scheduling, under
// `nice`, under `chrt`): each row works out what the thread should get from what it starts with
// and from what the kernel allows it, then checks the choice made.
TEST(PromptWakes, ThreadTakesLowestRealTimePriorityWhereAllowedAndAShortSliceOtherwise) {
  struct Row {
    const char* name;
    bool without_cap_sys_nice;
  };
  for (const Row row : {Row{"the process's own rights", false}, Row{"CAP_SYS_NICE dropped", true}}) {
    SCOPED_TRACE(row.name);
    std::thread([row] {
      if (row.without_cap_sys_nice) drop_cap_sys_nice();
      const SchedAttr before = sched_attr();
      const bool fair = before.sched_policy == SCHED_OTHER || before.sched_policy == SCHED_BATCH;
      const bool realtime = fair && before.sched_nice <= 0 && realtime_allowed();
      prefer_prompt_wakes();
      const SchedAttr attr = sched_attr();
      EXPECT_LE(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 1) << "real-time threads have none";
      if (realtime) {
        EXPECT_EQ(attr.sched_policy, static_cast<std::uint32_t>(SCHED_FIFO));
        EXPECT_EQ(attr.sched_priority, static_cast<std::uint32_t>(sched_get_priority_min(SCHED_FIFO)));
        int child_policy = -1;
        std::thread([&] { child_policy = sched_getscheduler(0); }).join();
        EXPECT_EQ(child_policy, SCHED_OTHER) << "a thread it starts is a fair-share thread again";
        return;
      }
      EXPECT_EQ(attr.sched_policy, before.sched_policy);
      EXPECT_EQ(attr.sched_priority, before.sched_priority);
      EXPECT_EQ(attr.sched_nice, before.sched_nice) << "the nice value it was launched with is kept";
      // A fair-share thread gets the short slice (0 before Linux 6.12, which has no slices to set).
      if (fair && before.sched_runtime != 0) {
        EXPECT_EQ(attr.sched_runtime, 100'000U);
      }
    }).join();
  }
}

}  // namespace
}  // namespace prompt_wakes_test
}  // namespace qv::live_actions
