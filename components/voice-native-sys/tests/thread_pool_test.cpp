// thread_pool_test.cpp - the engine's workers: every thread of a run takes its share once and the
// barrier holds them together; workers kept off their processors narrow the pool to one thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>

#include "thread_pool_impl.hpp"

namespace qv::voice_native_sys {
namespace thread_pool_test {
namespace {

struct Rounds {
  ThreadPool* pool = nullptr;
  int threads = 0;                         // the run's thread count, as the caller read it
  std::array<std::atomic<int>, 8> runs{};  // per thread index, runs taken
  std::atomic<int> arrived{0};
  std::atomic<int> early{0};  // threads past a barrier before everyone reached it
  int barriers = 1;
  int expected = 0;  // the runs the threads should have taken in all
};

void take_part(void* context, int ith) {
  auto& r = *static_cast<Rounds*>(context);
  r.runs[static_cast<std::size_t>(ith)].fetch_add(1);
  for (int b = 0; b < r.barriers; ++b) {
    r.arrived.fetch_add(1);
    r.pool->barrier();
    if (r.arrived.load() < (b + 1) * r.threads) r.early.fetch_add(1);
    r.pool->barrier();
  }
}

void run_once(ThreadPool& pool, Rounds& rounds) {
  rounds.threads = pool.active();
  rounds.expected += rounds.threads;
  rounds.arrived = 0;
  pool.run(&take_part, &rounds, 1.0, 0);
}

TEST(ThreadPool, EveryThreadOfARunTakesItsShareOnceAndWaitsForTheOthers) {
  ThreadPool pool(4);
  ASSERT_EQ(pool.active(), 4);  // a busy machine may narrow it later: each run counts its own
  Rounds rounds;
  rounds.pool = &pool;
  rounds.barriers = 3;
  for (int i = 0; i < 50; ++i) run_once(pool, rounds);
  int total = 0;
  for (std::size_t t = 0; t < 4; ++t) total += rounds.runs[t].load();
  EXPECT_EQ(total, rounds.expected) << "a thread missed or repeated a run";
  EXPECT_EQ(rounds.early.load(), 0);
}

// Four threads held on one processor: every barrier waits for the others' time slices, so fewer
// threads get more runs done and the pool gives up threads until one is left, which needs no
// barrier.
TEST(ThreadPool, WorkersSharingOneProcessorNarrowThePoolToOneThread) {
  cpu_set_t before;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
  {
    ThreadPool pool(4);
    Rounds rounds;
    rounds.pool = &pool;
    rounds.barriers = 16;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.active() > 1 && std::chrono::steady_clock::now() < deadline) run_once(pool, rounds);
    EXPECT_EQ(pool.active(), 1);
    const int others = rounds.runs[1].load() + rounds.runs[2].load() + rounds.runs[3].load();
    const int caller = rounds.runs[0].load();
    run_once(pool, rounds);
    EXPECT_EQ(rounds.runs[0].load(), caller + 1);
    EXPECT_EQ(rounds.runs[1].load() + rounds.runs[2].load() + rounds.runs[3].load(), others);
    EXPECT_EQ(rounds.early.load(), 0);
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
}

}  // namespace
}  // namespace thread_pool_test
}  // namespace qv::voice_native_sys
