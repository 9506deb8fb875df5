// Tests of BuiltOnce: one build however many callers race, a failed build left to the next call,
// and no caller left asleep after a build it waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qv/local_api/built_once.hpp"

namespace qv::local_api {
namespace built_once_test {
namespace {

TEST(BuiltOnce, AFailedBuildIsLeftToTheNextCall) {
  const BuiltOnce once;
  int builds = 0;
  EXPECT_THROW(once.run([&] {
    ++builds;
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  once.run([&] { ++builds; });
  once.run([&] { ++builds; });
  EXPECT_EQ(builds, 2);
}

// More threads than this machine's cores race on many objects; every 16th build sleeps, so
// its callers go past their spin into a sleep; each object is built once, and every caller returns
// after its build has been seen (a lost wake would hang the test until ctest's timeout).
TEST(BuiltOnce, RacingCallersSeeOneBuildAndAllWake) {
  constexpr int kObjects = 20'000;
  const int threads = static_cast<int>(std::max(4U, 2 * std::thread::hardware_concurrency()));
  std::vector<BuiltOnce> objects(kObjects);
  std::vector<int> values(kObjects, 0);
  std::vector<std::atomic<int>> builds(kObjects);
  std::atomic<int> unseen{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kObjects; ++i) {
        objects[i].run([&, i] {
          builds[i].fetch_add(1, std::memory_order_relaxed);
          if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
          values[i] = i + 1;
        });
        if (values[i] != i + 1) unseen.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(unseen.load(), 0);
  for (int i = 0; i < kObjects; ++i) ASSERT_EQ(builds[i].load(), 1) << "object " << i;
}

}  // namespace
}  // namespace built_once_test
}  // namespace qv::local_api
