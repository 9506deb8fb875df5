// Tests of the duplicate window: order of forgetting, clearing, and no allocation once it is full.
#include "qv/tiktok_decoder/recent_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>

namespace {

// Allocations made by this thread, counted by the replaced global operator new below.
thread_local std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::tiktok_decoder {
namespace {

TEST(RecentIds, ForgetsTheOldestOnceFull) {
  RecentIds window;
  for (std::uint64_t id = 1; id <= RecentIds::kWindow; ++id) EXPECT_FALSE(window.check_and_record(id));
  EXPECT_EQ(window.size(), RecentIds::kWindow);
  for (std::uint64_t id = 1; id <= RecentIds::kWindow; ++id) EXPECT_TRUE(window.check_and_record(id)) << id;
  EXPECT_FALSE(window.check_and_record(RecentIds::kWindow + 1));  // forgets 1
  EXPECT_FALSE(window.check_and_record(1));                       // forgets 2
  EXPECT_TRUE(window.check_and_record(3));
  EXPECT_FALSE(window.check_and_record(2));
  EXPECT_EQ(window.size(), RecentIds::kWindow);
}

TEST(RecentIds, IdZeroIsNeverRecorded) {
  RecentIds window;
  EXPECT_FALSE(window.check_and_record(0));
  EXPECT_FALSE(window.check_and_record(0));
  EXPECT_EQ(window.size(), 0U);
}

TEST(RecentIds, MatchesAPlainModelOnRandomIds) {
  // Ids drawn from a small range collide often and make long probe runs with many deletions.
  std::mt19937_64 random(7);
  RecentIds window;
  std::deque<std::uint64_t> model;
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t id = (random() % 6000) + 1;
    const bool in_model = std::find(model.begin(), model.end(), id) != model.end();
    ASSERT_EQ(window.check_and_record(id), in_model) << i;
    if (!in_model) {
      model.push_back(id);
      if (model.size() > RecentIds::kWindow) model.pop_front();
    }
  }
}

TEST(RecentIds, ClearForgetsEverything) {
  RecentIds window;
  for (std::uint64_t id = 1; id <= 3000; ++id) (void)window.check_and_record(id);
  window.clear();
  EXPECT_EQ(window.size(), 0U);
  EXPECT_FALSE(window.check_and_record(2999));
}

TEST(RecentIds, AllocatesNothingAfterConstruction) {
  RecentIds window;
  const std::size_t before = allocations;
  std::uint64_t id = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 100'000; ++i) {
    (void)window.check_and_record(id);
    (void)window.check_and_record(id);  // a repeat
    id = id * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  window.clear();
  for (std::uint64_t again = 1; again < 5000; ++again) (void)window.check_and_record(again);
  EXPECT_EQ(allocations - before, 0U);
}

}  // namespace
}  // namespace qv::tiktok_decoder
