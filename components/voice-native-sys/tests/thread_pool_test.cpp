// thread_pool_test.cpp - the engine's workers: the threads of a run compute every chunk of its
// steps once and in step order, a worker held back does not hold the run back, and workers kept
// off their processors narrow the pool to one thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>

#include "compute_impl.hpp"
#include "thread_pool_impl.hpp"

namespace qv::voice_native_sys {
namespace thread_pool_test {
namespace {

// Each run walks `steps` steps of 64 items; the items count how often they were computed.
struct Rounds {
  ThreadPool* pool = nullptr;
  int threads = 0;  // the run's thread count, as the caller read it
  int steps = 1;
  std::array<std::atomic<int>, 8> runs{};  // per thread index, runs joined
  std::array<std::atomic<int>, 64> items{};
  std::atomic<int> early{0};  // items computed before the step before theirs was done
  int expected = 0;           // the times each item should have been computed in all
};

void take_part(void* context, int ith) {
  auto& r = *static_cast<Rounds*>(context);
  r.runs[static_cast<std::size_t>(ith)].fetch_add(1);
  std::atomic<int> failed{0};
  StepCursor cursor{r.threads == 1 ? nullptr : &r.pool->handout()};
  const ComputeParams p{ith, r.threads, nullptr, 0, nullptr, &cursor, &failed};
  for (int s = 0; s < r.steps; ++s) {
    p.each(static_cast<std::int64_t>(r.items.size()), [&](std::int64_t first, std::int64_t last) {
      for (std::int64_t i = first; i < last; ++i) {
        if (r.items[static_cast<std::size_t>(i)].fetch_add(1) != r.expected + s) r.early.fetch_add(1);
      }
    });
    p.sync();
  }
}

void run_once(ThreadPool& pool, Rounds& rounds) {
  rounds.threads = pool.active();
  pool.run(&take_part, &rounds, 1.0, 0);
  rounds.expected += rounds.steps;
}

[[nodiscard]] int miscounted(const Rounds& rounds) {
  int bad = 0;
  for (const std::atomic<int>& item : rounds.items) bad += item.load() != rounds.expected ? 1 : 0;
  return bad;
}

TEST(ThreadPool, EveryItemOfEveryStepIsComputedOnceInOrder) {
  ThreadPool pool(4);
  ASSERT_EQ(pool.active(), 4);  // a busy machine may narrow it later: each run counts its own
  Rounds rounds;
  rounds.pool = &pool;
  rounds.steps = 3;
  for (int i = 0; i < 50; ++i) run_once(pool, rounds);
  EXPECT_EQ(miscounted(rounds), 0) << "an item was missed or computed twice";
  EXPECT_EQ(rounds.early.load(), 0);
  EXPECT_EQ(rounds.runs[0].load(), 50);
}

// A worker held back at the start of its task: the others do every chunk of the run, and the
// held worker, let go once they are done, finds nothing left to take.
struct HeldWorker {
  ThreadPool* pool = nullptr;
  std::atomic<int> items[48] = {};
  std::atomic<int> held_chunks{0};
  std::atomic<bool> let_go{false};
};

void run_without_worker_2(void* context, int ith) {
  auto& h = *static_cast<HeldWorker*>(context);
  if (ith == 2) h.let_go.wait(false);
  std::atomic<int> failed{0};
  StepCursor cursor{&h.pool->handout()};
  const ComputeParams p{ith, 3, nullptr, 0, nullptr, &cursor, &failed};
  for (int s = 0; s < 10; ++s) {
    p.each(48, [&](std::int64_t first, std::int64_t last) {
      if (ith == 2) h.held_chunks.fetch_add(1);
      for (std::int64_t i = first; i < last; ++i) h.items[i].fetch_add(1);
    });
    p.sync();
  }
  if (ith == 0) {
    h.let_go.store(true);
    h.let_go.notify_all();
  }
}

TEST(ThreadPool, ARunCompletesWithoutAWorkerThatIsHeldBack) {
  ThreadPool pool(3);
  ASSERT_EQ(pool.active(), 3);
  HeldWorker held;
  held.pool = &pool;
  pool.run(&run_without_worker_2, &held, 1.0, 0);
  for (const std::atomic<int>& item : held.items) EXPECT_EQ(item.load(), 10);
  EXPECT_EQ(held.held_chunks.load(), 0);
}

// Four threads held on one processor: every step waits for the chunks the others took to get
// their time slices, so fewer threads get more runs done and the pool gives up threads until one
// is left, which wakes no worker.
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
    rounds.steps = 16;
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
