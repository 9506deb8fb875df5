// qv/voice_native_sys/width_chooser_impl.hpp - how many of a pool's threads its runs use, chosen
// by the work they get done per second.
//
// A second thread helps only while it gets its share of a processor at the same time as the
// first: on a busy machine every barrier then waits for the other thread's next time slice, and
// fewer threads get more done. So the chooser measures instead of guessing. Runs are gathered in
// windows of kWindow of run time, and a window's rate is the work its runs did (in the caller's
// units, such as multiply-adds) per second of run time. Now and then one window runs at a
// neighbouring width (half or twice the threads), between two windows at the chosen width; the
// neighbour becomes the chosen width when its rate beats the mean of the two around it by
// kMargin. A trial that loses doubles the time to the next one (up to kMaxInterval); a window
// whose rate falls far below the last judged rate (the machine got busy) brings the next trial
// forward. Time is handed in, so the choice depends only on the figures recorded.
// Lives on: the thread that owns the pool (the caller of run()).
#pragma once

#include <chrono>

namespace qv::voice_native_sys {

class WidthChooser {
 public:
  using Duration = std::chrono::nanoseconds;

  static constexpr Duration kWindow = std::chrono::milliseconds(20);
  static constexpr Duration kFirstInterval = std::chrono::milliseconds(200);
  static constexpr Duration kMaxInterval = std::chrono::milliseconds(3200);
  static constexpr double kMargin = 1.05;
  // A window below this share of the last judged rate starts a trial at once.
  static constexpr double kDrop = 0.6;

  explicit WidthChooser(int threads);

  // The threads the next run uses, 1 to the pool's threads.
  [[nodiscard]] int width() const { return phase_ == Phase::Trial ? trial_ : home_; }
  // A run at width() did `work` in `busy`.
  void record(double work, Duration busy);

 private:
  enum class Phase { Home, Trial, After };

  [[nodiscard]] int neighbour() const;
  void close_window(double rate, Duration window);

  int threads_;
  int home_;
  int trial_ = 0;  // the width of the last trial
  bool try_fewer_ = true;
  Phase phase_ = Phase::Home;
  double work_ = 0.0;
  Duration busy_{0};
  Duration since_trial_{0};
  Duration interval_ = kFirstInterval;
  double before_ = 0.0;     // rate of the chosen width's window before the trial
  double trial_rate_ = 0.0;
  double judged_ = 0.0;     // rate of the chosen width at the last judgement
};

}  // namespace qv::voice_native_sys
