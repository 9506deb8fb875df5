// qv/voice_native_sys/width_chooser_impl.hpp - how many of a pool's threads its runs use, chosen
// by how fast they go.
//
// A second thread helps only while it gets its share of a processor at the same time as the
// first: on a busy machine a step often waits for a chunk the other thread took to get its next
// time slice, and fewer threads get more done. So the chooser measures instead of guessing. Each run comes with
// its amount of work (in the caller's units, such as multiply-adds) and a signature of what it
// computes (the caller's, such as its operations and types); runs of one signature and about the
// same amount of work (within a few percent) are taken as one kind of run, and for the last kKinds kinds the
// chooser keeps the time per unit of work at the chosen width, smoothed over windows (and taken
// afresh from a window that drifted, see below). Now and then, for one
// window of kWindow of run time, the runs go at a neighbouring width (half or twice the threads):
// that width wins when the runs of known kinds took less than their times at the chosen width
// would have by kMargin, and becomes the chosen width when it wins a second trial, one window at
// the chosen width later (one lucky window does not move the pool); the next width the same way
// is then tried after one window, so four threads reach one in a few windows (the way back waits
// for the usual interval). Comparing runs of the same
// kind keeps a change of work (longer or shorter products) from passing for a change of speed.
// A trial is judged only when most of its window ran kinds already timed at the chosen width.
// A trial that loses doubles the time to the next one (up to kMaxInterval, or more for a trial
// that took long: at most a twentieth of the run time goes to trials); a window at the chosen
// width whose runs took far longer or shorter than their kinds' times (the machine got busier or
// quieter) brings the next trial forward, towards fewer threads or more, and moves the times of
// the kinds that did not run in it by the same factor (their times were taken before the change). Time is handed in, so the choice depends only
// on the figures recorded.
// Lives on: the thread that owns the pool (the caller of run()).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace qv::voice_native_sys {

class WidthChooser {
 public:
  using Duration = std::chrono::nanoseconds;

  static constexpr Duration kWindow = std::chrono::milliseconds(20);
  static constexpr Duration kFirstInterval = std::chrono::milliseconds(200);
  static constexpr Duration kMaxInterval = std::chrono::milliseconds(3200);
  static constexpr double kMargin = 1.05;
  // A window whose runs took less than this share of their kinds' times, or more than its
  // inverse, starts a trial.
  static constexpr double kDrift = 0.6;
  static constexpr int kKinds = 16;

  explicit WidthChooser(int threads);

  // The threads the next run uses, 1 to the pool's threads.
  [[nodiscard]] int width() const { return phase_ == Phase::Trial ? trial_ : home_; }
  // A run at width() with signature `what` did `work` in `busy`.
  void record(double work, std::uint64_t what, Duration busy);

 private:
  enum class Phase { Home, Trial };
  struct Kind {
    bool used = false;
    std::uint64_t key = 0;
    double seconds_per_work = 0.0;  // at the chosen width, up to the last window; 0 until known
    double window_work = 0.0;       // of its runs in this window at the chosen width
    double window_seconds = 0.0;
  };

  [[nodiscard]] int neighbour() const;
  [[nodiscard]] Kind* kind_of(std::uint64_t key);
  Kind& add_kind(std::uint64_t key);
  // Folds this window's runs into their kinds' times; `afresh` replaces them instead.
  void learn(bool afresh);
  void close_window(Duration window);
  void judge_trial(Duration window);

  int threads_;
  int home_;
  int trial_ = 0;  // the width of the last trial
  bool try_fewer_ = true;
  bool confirming_ = false;  // the next trial is the second for a neighbour that won
  Phase phase_ = Phase::Home;
  std::array<Kind, kKinds> kinds_{};
  int next_slot_ = 0;
  Duration busy_{0};        // run time of the window so far
  double expected_ = 0.0;   // seconds its runs of known kinds take at the chosen width
  double measured_ = 0.0;   // seconds those runs took
  Duration since_trial_{0};
  Duration interval_ = kFirstInterval;
};

}  // namespace qv::voice_native_sys
