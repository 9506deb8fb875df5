// chunk_handout_test.cpp - the chunks of a run's steps: every item of every step is computed
// exactly once whatever the sizes and thread counts, no chunk of a step is taken before the step
// before it is complete, and a thread that never comes holds nobody back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "chunk_handout_impl.hpp"
#include "compute_impl.hpp"

namespace qv::voice_native_sys {
namespace chunk_handout_test {
namespace {

// Steps of `items` each; every thread walks all of them, as the threads of a graph's run do.
struct Steps {
  std::int64_t items = 0;
  std::int64_t chunks = 0;  // per step; 0 for each()'s own choice
  int steps = 0;
  int nth = 1;
  ChunkHandout handout;
  std::unique_ptr<std::atomic<int>[]> times;  // per step and item, how often it was computed
  std::atomic<int> early{0};                  // items of a step computed before the step before it was done
  std::vector<int> chunks_by_thread;

  Steps(std::int64_t items_, std::int64_t chunks_, int steps_, int nth_)
      : items(items_), chunks(chunks_), steps(steps_), nth(nth_),
        times(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(items_ * steps_))),
        chunks_by_thread(static_cast<std::size_t>(nth_), 0) {}

  std::atomic<int>& at(int step, std::int64_t item) { return times[static_cast<std::size_t>(step * items + item)]; }

  void walk(int ith) {
    std::atomic<int> failed{0};
    StepCursor cursor{&handout};
    const ComputeParams p{ith, nth, nullptr, 0, nullptr, &cursor, &failed};
    for (int s = 0; s < steps; ++s) {
      const auto body = [&](std::int64_t first, std::int64_t last) {
        ++chunks_by_thread[static_cast<std::size_t>(ith)];
        for (std::int64_t i = first; i < last; ++i) {
          if (s > 0) {
            for (std::int64_t j = 0; j < items; ++j) {
              if (at(s - 1, j).load() != 1) early.fetch_add(1);
            }
          }
          at(s, i).fetch_add(1);
        }
      };
      if (chunks > 0) {
        p.each(items, chunks, body);
      } else {
        p.each(items, body);
      }
      p.sync();
    }
  }

  [[nodiscard]] int wrong() {
    int bad = 0;
    for (int s = 0; s < steps; ++s) {
      for (std::int64_t i = 0; i < items; ++i) bad += at(s, i).load() != 1 ? 1 : 0;
    }
    return bad;
  }
};

void walk_together(Steps& steps, int running) {
  steps.handout.reset();
  std::vector<std::thread> threads;
  for (int t = 1; t < running; ++t) threads.emplace_back([&steps, t] { steps.walk(t); });
  steps.walk(0);
  for (std::thread& t : threads) t.join();
}

TEST(ChunkHandout, EveryItemOfEveryStepIsComputedOnceAfterTheStepBeforeIt) {
  struct Case {
    std::int64_t items;
    std::int64_t chunks;
    int nth;
  };
  const Case cases[] = {
      {1, 0, 1},    {1, 0, 4},    {7, 0, 2},    {16, 0, 3},   {100, 0, 4}, {1000, 0, 8},
      {0, 0, 3},    {5, 12, 3},   {64, 4, 4},   {37, 37, 2},  {257, 16, 5}, {3, 1, 4},
  };
  for (const Case& c : cases) {
    Steps steps(c.items, c.chunks, 20, c.nth);
    walk_together(steps, c.nth);
    EXPECT_EQ(steps.wrong(), 0) << c.items << " items, " << c.chunks << " chunks, " << c.nth << " threads";
    EXPECT_EQ(steps.early.load(), 0) << c.items << " items, " << c.chunks << " chunks, " << c.nth << " threads";
  }
}

// A thread counted in the run that does not come until the others are through every step: they
// share its chunks, and when it comes it finds nothing left and passes every step at once.
TEST(ChunkHandout, AThreadThatNeverRunsLeavesItsChunksToTheOthers) {
  for (const int nth : {2, 3, 4}) {
    Steps steps(96, 0, 30, nth);
    walk_together(steps, nth - 1);
    EXPECT_EQ(steps.wrong(), 0) << nth << " threads";
    steps.walk(nth - 1);
    EXPECT_EQ(steps.chunks_by_thread[static_cast<std::size_t>(nth - 1)], 0) << nth << " threads";
    EXPECT_EQ(steps.wrong(), 0) << nth << " threads";
  }
}

// Without a handout (a run on one thread) the thread takes every chunk, in order.
TEST(ChunkHandout, OneThreadTakesEveryChunkInOrder) {
  std::atomic<int> failed{0};
  StepCursor cursor;
  const ComputeParams p{0, 1, nullptr, 0, nullptr, &cursor, &failed};
  std::vector<std::int64_t> starts;
  p.each(10, 4, [&](std::int64_t first, std::int64_t last) {
    EXPECT_LT(first, last);
    starts.push_back(first);
  });
  p.sync();
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 2, 5, 7}));
  EXPECT_EQ(cursor.step, 1u);
}

}  // namespace
}  // namespace chunk_handout_test
}  // namespace qv::voice_native_sys
