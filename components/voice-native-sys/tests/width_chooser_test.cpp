// width_chooser_test.cpp - the pool's width follows the measured speed of its runs: it settles
// on the width that gets the most done, spends little time trying the others, is not misled by
// work that changes or by one lucky window, and follows a machine that gets busier or quieter
// within a few windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "width_chooser_impl.hpp"

namespace qv::voice_native_sys {
namespace width_chooser_test {
namespace {

using Duration = WidthChooser::Duration;
using std::chrono::milliseconds;

// Runs of `work` each, going at rate(width) work per millisecond, for `total` of run time; the
// run time spent at each width.
template <class Rate>
std::map<int, Duration> simulate(WidthChooser& chooser, Duration total, Rate rate, double work = 1.0,
                                 std::uint64_t what = 0) {
  std::map<int, Duration> spent;
  for (Duration t{0}; t < total;) {
    const int w = chooser.width();
    const auto busy = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(work / rate(w)));
    spent[w] += busy;
    t += busy;
    chooser.record(work, what, busy);
  }
  return spent;
}

TEST(WidthChooser, SettlesOnTheWidthThatGetsTheMostDoneAndRarelyTriesTheOthers) {
  struct Row {
    std::string name;
    int threads;
    std::map<int, double> rates;  // work per millisecond at each width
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
    simulate(chooser, milliseconds(5000), rate);
    const auto spent = simulate(chooser, milliseconds(20000), rate);
    EXPECT_EQ(chooser.width(), row.settles_on);
    // Settled: a trial window about every 3.2 s.
    EXPECT_GE(spent.at(row.settles_on), milliseconds(19500));
  }
}

// Two kinds of products in turn, as a benchmark of many shapes and types runs them, whose work
// per second differs 40-fold: short and long ones, or ones of the same work but another
// signature (a faster weight type). That must not pass for a change of speed.
TEST(WidthChooser, WorkThatChangesIsNotTakenForAChangeOfSpeed) {
  for (const bool shared : {false, true}) {
    for (const bool same_work : {false, true}) {
      SCOPED_TRACE(std::string(shared ? "shared cores" : "idle cores") + (same_work ? ", same work" : ""));
      WidthChooser chooser(2);
      const double two = shared ? 0.4 : 1.8;
      std::map<int, Duration> spent;
      for (int block = 0; block < 100; ++block) {
        const bool other = block % 2 == 1;
        const double per_ms = other ? 40.0 : 1.0;
        const auto rate = [&](int w) { return per_ms * (w == 1 ? 1.0 : two); };
        const double work = other && !same_work ? 50.0 : 1.0;
        for (const auto& [w, d] : simulate(chooser, milliseconds(150), rate, work, other ? 1 : 0)) spent[w] += d;
      }
      const int best = shared ? 1 : 2;
      EXPECT_EQ(chooser.width(), best);
      EXPECT_GE(spent[best], milliseconds(14000));
    }
  }
}

TEST(WidthChooser, FollowsTheMachineWithinAFewWindows) {
  WidthChooser chooser(2);
  bool shared = false;  // another program spins on both processors: each thread gets half of one
  const auto rate = [&](int w) {
    if (shared) return w == 1 ? 0.5 : 0.3;
    return w == 1 ? 1.0 : 1.8;
  };
  simulate(chooser, milliseconds(30000), rate);
  ASSERT_EQ(chooser.width(), 2);
  shared = true;
  simulate(chooser, milliseconds(150), rate);
  EXPECT_EQ(chooser.width(), 1);
  // Shared for a long while: the trials of 2 threads lose and come seldom.
  simulate(chooser, milliseconds(30000), rate);
  ASSERT_EQ(chooser.width(), 1);
  shared = false;
  simulate(chooser, milliseconds(150), rate);
  EXPECT_EQ(chooser.width(), 2);
}

// A synthesis runs its graphs in phases (the frame steps, then the decoder): the kinds of one
// phase are timed long before the next phase runs them again. When the machine gets busy the
// pool narrows within a few windows of whichever phase runs, and does not widen again.
TEST(WidthChooser, NarrowsAtOnceWhenBusyWhateverKindsRun) {
  WidthChooser chooser(2);
  bool busy = false;
  const auto rate = [&](int w) {
    if (busy) return w == 1 ? 0.5 : 0.2;
    return w == 1 ? 1.0 : 1.8;
  };
  const auto phases = [&](Duration total) {
    std::map<int, Duration> spent;
    for (int block = 0; block * 100 < total.count() / 1'000'000; ++block) {
      const bool decoder = block % 3 == 2;
      for (const auto& [w, d] : simulate(chooser, milliseconds(decoder ? 100 : 200), rate, decoder ? 30.0 : 1.0,
                                         decoder ? 1 : 0)) {
        spent[w] += d;
      }
    }
    return spent;
  };
  phases(milliseconds(10000));
  ASSERT_EQ(chooser.width(), 2);
  busy = true;
  const auto first = phases(milliseconds(900));
  EXPECT_LE(first.count(2) ? first.at(2) : Duration{0}, milliseconds(200));
  // Then only trials of 2 threads, ever more seldom.
  const auto later = phases(milliseconds(10000));
  EXPECT_LE(later.count(2) ? later.at(2) : Duration{0}, milliseconds(400));
}

// A trial window that something else happened to favour moves nothing: the second trial decides.
TEST(WidthChooser, OneLuckyTrialDoesNotMoveThePool) {
  WidthChooser chooser(2);
  int trials = 0;
  int last = 2;
  const auto rate = [&](int w) {
    if (w == 1 && last == 2) ++trials;
    last = w;
    if (w == 2) return 1.8;
    return trials == 1 ? 2.0 : 1.0;
  };
  simulate(chooser, milliseconds(2000), rate);
  EXPECT_GE(trials, 2);
  EXPECT_EQ(chooser.width(), 2);
}

// Four threads on processors that got busy step down to one within a few windows.
TEST(WidthChooser, StepsDownFromFourToOneAtOnce) {
  WidthChooser chooser(4);
  bool busy = false;
  const auto rate = [&](int w) {
    if (busy) return w == 1 ? 0.5 : (w == 2 ? 0.3 : 0.15);
    return w == 1 ? 1.0 : (w == 2 ? 1.9 : 3.5);
  };
  simulate(chooser, milliseconds(30000), rate);
  ASSERT_EQ(chooser.width(), 4);
  busy = true;
  simulate(chooser, milliseconds(250), rate);
  EXPECT_EQ(chooser.width(), 1);
}

TEST(WidthChooser, OneThreadStaysOne) {
  WidthChooser chooser(1);
  simulate(chooser, milliseconds(1000), [](int) { return 1.0; });
  EXPECT_EQ(chooser.width(), 1);
}

}  // namespace
}  // namespace width_chooser_test
}  // namespace qv::voice_native_sys
