// width_chooser_test.cpp - the pool's width follows the measured rates: it settles on the width
// that gets the most done, spends little time trying the others, and leaves a width that the
// machine has made slow within a few windows.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "width_chooser_impl.hpp"

namespace qv::voice_native_sys {
namespace {

using std::chrono::milliseconds;

// Runs of 1 ms, each doing rate(width) work, for `total` of run time; the time spent at each width.
template <class Rate>
std::map<int, milliseconds> simulate(WidthChooser& chooser, milliseconds total, Rate rate) {
  std::map<int, milliseconds> spent;
  for (milliseconds t{0}; t < total; t += milliseconds(1)) {
    const int w = chooser.width();
    spent[w] += milliseconds(1);
    chooser.record(rate(w), milliseconds(1));
  }
  return spent;
}

TEST(WidthChooser, SettlesOnTheWidthThatGetsTheMostDoneAndRarelyTriesTheOthers) {
  struct Row {
    std::string name;
    int threads;
    std::map<int, double> rates;  // work per run at each width
    int settles_on;
  };
  const Row rows[] = {
      {"two idle cores", 2, {{1, 1.0}, {2, 1.8}}, 2},
      {"two shared cores", 2, {{1, 1.0}, {2, 0.4}}, 1},
      {"a near tie keeps the threads", 2, {{1, 1.0}, {2, 1.02}}, 2},
      {"four threads, two helping", 4, {{1, 1.0}, {2, 1.8}, {4, 1.2}}, 2},
      {"four idle cores", 4, {{1, 1.0}, {2, 1.9}, {4, 3.5}}, 4},
      {"four busy cores", 4, {{1, 1.0}, {2, 0.6}, {4, 0.3}}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WidthChooser chooser(row.threads);
    EXPECT_EQ(chooser.width(), row.threads);
    const auto rate = [&](int w) { return row.rates.at(w); };
    simulate(chooser, milliseconds(3000), rate);
    const auto spent = simulate(chooser, milliseconds(20000), rate);
    EXPECT_EQ(chooser.width(), row.settles_on);
    // Settled: a trial window about every 3.2 s.
    EXPECT_GE(spent.at(row.settles_on), milliseconds(19500));
  }
}

TEST(WidthChooser, LeavesAWidthTheMachineMadeSlowWithinAFewWindows) {
  WidthChooser chooser(2);
  double two = 1.8;
  const auto rate = [&](int w) { return w == 1 ? 1.0 : two; };
  simulate(chooser, milliseconds(30000), rate);
  ASSERT_EQ(chooser.width(), 2);
  two = 0.4;  // another program now shares both processors
  simulate(chooser, milliseconds(100), rate);
  EXPECT_EQ(chooser.width(), 1);
  two = 1.8;  // and has finished: the threads come back at the next trial
  simulate(chooser, milliseconds(300), rate);
  EXPECT_EQ(chooser.width(), 2);
}

TEST(WidthChooser, OneThreadStaysOne) {
  WidthChooser chooser(1);
  simulate(chooser, milliseconds(1000), [](int) { return 1.0; });
  EXPECT_EQ(chooser.width(), 1);
}

}  // namespace
}  // namespace qv::voice_native_sys
