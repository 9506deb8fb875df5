// connectivity/monitor.hpp - the process's view of whether the cloud answers, fed by every request.
//
// A success makes the status online (clearing "api_unreachable"); the first failure in a row
// makes it connecting (attempt 1), further ones offline (raising "api_unreachable"), each with
// the next retry after the shared back-off. Every change is emitted as "connectivity:changed".
// The decision, the problem change and the event happen under one mutex, so concurrent outcomes
// reach the UI in the order they were decided. Retry deadlines and the time of the last success
// are also kept on the monotonic clock, which the probe loop waits on; the wall times in the
// status are for display only. Every change also wakes `changes()`, so the probe loop computes its
// wait afresh.
//
// Lives on: any thread; `record` is called from whichever task completes a request.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "connectivity/status.hpp"
#include "platform/events.hpp"
#include "platform/http/connectivity_observer.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/retry.hpp"

namespace qv::app::connectivity {

struct Outcome {
  bool success = false;
  std::string detail;  // the failure's text; empty for a success
};

class ConnectivityMonitor {
 public:
  ConnectivityMonitor(async::Clock& clock, std::shared_ptr<platform::UiEventSink> events,
                      std::shared_ptr<problems::ProblemCenter> problems, async::RetrySchedule schedule = {});

  void record(const Outcome& outcome);

  [[nodiscard]] ConnectivityStatus status() const;
  [[nodiscard]] std::optional<std::string> last_error() const;
  [[nodiscard]] std::uint32_t failures() const;
  // Unix milliseconds of the last success, 0 before the first.
  [[nodiscard]] std::int64_t last_success_ms() const { return last_success_ms_.load(); }
  // Monotonic time of the last success; nullopt before the first.
  [[nodiscard]] std::optional<std::int64_t> last_success_mono_ms() const;
  // Monotonic time of the next retry the status announces.
  [[nodiscard]] std::int64_t next_retry_mono_ms() const;

  // Asks the probe loop for a probe now; several requests before it runs count as one.
  void request_retry() { retry_.notify(); }
  [[nodiscard]] async::Notify& retry_signal() { return retry_; }
  // Given after every change of the status; changes before the loop looks count as one.
  [[nodiscard]] async::Notify& changes() { return changes_; }
  [[nodiscard]] async::Clock& clock() const { return clock_; }

  // Whether the control channel is connected, as its status link last said; the previous value.
  bool set_channel_connected(bool connected) { return channel_connected_.exchange(connected); }
  [[nodiscard]] bool channel_connected() const { return channel_connected_.load(); }

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

  async::Clock& clock_;
  std::shared_ptr<platform::UiEventSink> events_;
  std::shared_ptr<problems::ProblemCenter> problems_;
  mutable std::mutex mutex_;  // guards everything below but the atomic and the signal
  async::RetrySchedule schedule_;
  ConnectivityStatus status_;
  std::int64_t next_retry_mono_ms_;
  std::optional<std::string> last_error_;
  std::uint32_t failures_ = 0;
  std::atomic<std::int64_t> last_success_ms_{0};
  std::atomic<std::int64_t> last_success_mono_ms_{kNever};
  async::Notify retry_;
  async::Notify changes_;
  std::atomic<bool> channel_connected_{false};
};

// The observer to install into the ApiClient: forwards every outcome to `monitor`.
[[nodiscard]] std::shared_ptr<platform::http::ConnectivityObserver> make_observer(
    std::shared_ptr<ConnectivityMonitor> monitor);

}  // namespace qv::app::connectivity
