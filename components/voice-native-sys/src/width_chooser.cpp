// qv/voice_native_sys/width_chooser.cpp - choosing a pool's width from the measured times of
// runs of the same kind.
#include "width_chooser_impl.hpp"

#include <algorithm>
#include <cmath>

namespace qv::voice_native_sys {
namespace {

constexpr double kSmoothing = 0.5;  // weight of a window's time in its kind's time
constexpr int kTrialShare = 20;
constexpr double kCoverage = 0.5;  // share of a trial window's run time that must be of timed kinds

// Runs of one signature whose amounts of work are within about 4 % of each other share a key.
std::uint64_t key_of(double work, std::uint64_t what) {
  const auto bucket = static_cast<std::uint64_t>(std::llround(std::log2(work) * 16.0));
  return what ^ (bucket * 0x9e3779b97f4a7c15ull);
}

}  // namespace

WidthChooser::WidthChooser(int threads) : threads_(std::max(1, threads)), home_(threads_) {}

int WidthChooser::neighbour() const {
  const int fewer = std::max(1, home_ / 2);
  const int more = std::min(threads_, home_ * 2);
  if (home_ == 1) return more;
  if (home_ == threads_) return fewer;
  return try_fewer_ ? fewer : more;
}

WidthChooser::Kind* WidthChooser::kind_of(std::uint64_t key) {
  for (Kind& k : kinds_) {
    if (k.used && k.key == key) return &k;
  }
  return nullptr;
}

WidthChooser::Kind& WidthChooser::add_kind(std::uint64_t key) {
  Kind& k = kinds_[static_cast<std::size_t>(next_slot_)];
  next_slot_ = (next_slot_ + 1) % kKinds;
  k = Kind{true, key, 0.0, 0.0, 0.0};
  return k;
}

void WidthChooser::learn(bool afresh) {
  // The machine changed, not only the kinds that ran: the others' times move by the same factor.
  const double factor = afresh ? measured_ / expected_ : 1.0;
  for (Kind& k : kinds_) {
    if (!k.used) continue;
    if (k.window_work <= 0.0) {
      k.seconds_per_work *= factor;
      continue;
    }
    const double now = k.window_seconds / k.window_work;
    k.seconds_per_work = afresh || k.seconds_per_work <= 0.0 ? now : k.seconds_per_work + kSmoothing * (now - k.seconds_per_work);
    k.window_work = 0.0;
    k.window_seconds = 0.0;
  }
}

void WidthChooser::record(double work, std::uint64_t what, Duration busy) {
  if (threads_ == 1) return;
  const double seconds = std::chrono::duration<double>(busy).count();
  if (work > 0.0 && seconds > 0.0) {
    const std::uint64_t key = key_of(work, what);
    Kind* k = kind_of(key);
    if (k != nullptr && k->seconds_per_work > 0.0) {
      expected_ += work * k->seconds_per_work;
      measured_ += seconds;
    }
    if (phase_ == Phase::Home) {
      if (k == nullptr) k = &add_kind(key);
      k->window_work += work;
      k->window_seconds += seconds;
    }
  }
  busy_ += busy;
  if (busy_ < kWindow) return;
  const Duration window = busy_;
  close_window(window);
  busy_ = Duration{0};
  expected_ = 0.0;
  measured_ = 0.0;
}

void WidthChooser::close_window(Duration window) {
  if (phase_ == Phase::Trial) {
    judge_trial(window);
    return;
  }
  since_trial_ += window;
  const bool slower = measured_ > 0.0 && kDrift * measured_ > expected_;
  const bool faster = measured_ > 0.0 && measured_ < kDrift * expected_;
  learn(slower || faster);
  // Runs that got slower try fewer threads, faster ones more, where there are.
  const bool drifted = (slower && home_ > 1) || (faster && home_ < threads_);
  if (drifted && !confirming_) try_fewer_ = slower;
  if (since_trial_ >= interval_ || drifted || confirming_) {
    trial_ = neighbour();
    phase_ = Phase::Trial;
  }
}

void WidthChooser::judge_trial(Duration window) {
  phase_ = Phase::Home;
  // Runs of kinds not yet timed at the chosen width (just after a change of width) say nothing:
  // a window mostly of them gives no verdict, and the next trial comes as if none had run.
  if (measured_ < kCoverage * std::chrono::duration<double>(window).count()) return;
  const bool won = expected_ > kMargin * measured_;
  if (won && !confirming_) {
    confirming_ = true;  // one window at the chosen width, then the trial again
    return;
  }
  confirming_ = false;
  if (won) {
    // The next width the same way, where there is one, is tried after one window at the new one
    // (its times first); the way back only after the usual interval.
    try_fewer_ = trial_ < home_;
    home_ = trial_;
    kinds_ = {};  // their times were at the old width
    interval_ = kFirstInterval;
    const bool further = try_fewer_ ? home_ > 1 : home_ < threads_;
    since_trial_ = further ? interval_ : Duration{0};
    return;
  }
  // A trial that cost much (threads that collapse on a busy machine) comes back at most once
  // every kTrialShare of its own time.
  interval_ = std::max(std::min(2 * interval_, kMaxInterval), window * kTrialShare);
  try_fewer_ = !try_fewer_;
  since_trial_ = Duration{0};
}

}  // namespace qv::voice_native_sys
