// qv/voice_native_sys/width_chooser.cpp - choosing a pool's width from measured rates.
#include "width_chooser_impl.hpp"

#include <algorithm>

namespace qv::voice_native_sys {

WidthChooser::WidthChooser(int threads) : threads_(std::max(1, threads)), home_(threads_) {}

int WidthChooser::neighbour() const {
  const int fewer = std::max(1, home_ / 2);
  const int more = std::min(threads_, home_ * 2);
  if (home_ == 1) return more;
  if (home_ == threads_) return fewer;
  return try_fewer_ ? fewer : more;
}

void WidthChooser::record(double work, Duration busy) {
  if (threads_ == 1) return;
  work_ += work;
  busy_ += busy;
  if (busy_ < kWindow) return;
  const Duration window = busy_;
  const double rate = work_ / std::chrono::duration<double>(window).count();
  work_ = 0.0;
  busy_ = Duration{0};
  close_window(rate, window);
}

void WidthChooser::close_window(double rate, Duration window) {
  switch (phase_) {
    case Phase::Home:
      since_trial_ += window;
      if (judged_ <= 0.0) judged_ = rate;
      if (since_trial_ >= interval_ || rate < kDrop * judged_) {
        before_ = rate;
        trial_ = neighbour();
        phase_ = Phase::Trial;
      }
      return;
    case Phase::Trial:
      trial_rate_ = rate;
      phase_ = Phase::After;
      return;
    case Phase::After: {
      const double home_rate = 0.5 * (before_ + rate);
      if (trial_rate_ > kMargin * home_rate) {
        home_ = trial_;
        interval_ = kFirstInterval;
        judged_ = trial_rate_;
      } else {
        interval_ = std::min(2 * interval_, kMaxInterval);
        judged_ = home_rate;
      }
      try_fewer_ = !try_fewer_;
      since_trial_ = Duration{0};
      phase_ = Phase::Home;
      return;
    }
  }
}

}  // namespace qv::voice_native_sys
