// connectivity/monitor.cpp - turning request outcomes into the connectivity status.
#include "connectivity/monitor.hpp"

#include <utility>

namespace qv::app::connectivity {

namespace {

class MonitorObserver final : public platform::http::ConnectivityObserver {
 public:
  explicit MonitorObserver(std::shared_ptr<ConnectivityMonitor> monitor) : monitor_(std::move(monitor)) {}
  void on_success() override { monitor_->record({.success = true, .detail = {}}); }
  void on_failure(std::string_view detail) override {
    monitor_->record({.success = false, .detail = std::string(detail)});
  }

 private:
  std::shared_ptr<ConnectivityMonitor> monitor_;
};

}  // namespace

ConnectivityMonitor::ConnectivityMonitor(async::Clock& clock, std::shared_ptr<platform::UiEventSink> events,
                                         std::shared_ptr<problems::ProblemCenter> problems,
                                         async::RetrySchedule schedule)
    : clock_(clock),
      events_(std::move(events)),
      problems_(std::move(problems)),
      schedule_(std::move(schedule)),
      status_(Connecting{.attempt = 0, .next_retry_ms = clock.now_ms()}),
      next_retry_mono_ms_(clock.mono_ms()) {}

void ConnectivityMonitor::record(const Outcome& outcome) {
  const std::int64_t now = clock_.now_ms();
  const std::int64_t mono = clock_.mono_ms();
  std::lock_guard lock(mutex_);
  if (outcome.success) {
    last_success_ms_.store(now);
    last_success_mono_ms_.store(mono);
    failures_ = 0;
    last_error_.reset();
    if (std::holds_alternative<Online>(status_)) {
      return;
    }
    problems_->clear(problems::ProblemKind::ApiUnreachable);
    status_ = Online{.since_ms = now};
  } else {
    if (failures_ < std::numeric_limits<std::uint32_t>::max()) {
      ++failures_;
    }
    last_error_ = outcome.detail;
    const std::int64_t delay_ms = schedule_.delay_ms(failures_);
    next_retry_mono_ms_ = mono + delay_ms;
    if (failures_ == 1) {
      status_ = Connecting{.attempt = 1, .next_retry_ms = now + delay_ms};
    } else {
      problems_->raise(problems::ProblemKind::ApiUnreachable);
      const auto* offline = std::get_if<Offline>(&status_);
      status_ = Offline{.since_ms = offline != nullptr ? offline->since_ms : now, .next_retry_ms = now + delay_ms};
    }
  }
  platform::emit_event(*events_, "connectivity:changed", json::to_sorted(status_json(status_)));
  changes_.notify();
}

std::optional<std::int64_t> ConnectivityMonitor::last_success_mono_ms() const {
  const std::int64_t mono = last_success_mono_ms_.load();
  if (mono == kNever) {
    return std::nullopt;
  }
  return mono;
}

ConnectivityStatus ConnectivityMonitor::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<std::string> ConnectivityMonitor::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

std::uint32_t ConnectivityMonitor::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

std::int64_t ConnectivityMonitor::next_retry_mono_ms() const {
  std::lock_guard lock(mutex_);
  return next_retry_mono_ms_;
}

std::shared_ptr<platform::http::ConnectivityObserver> make_observer(std::shared_ptr<ConnectivityMonitor> monitor) {
  return std::make_shared<MonitorObserver>(std::move(monitor));
}

}  // namespace qv::app::connectivity
