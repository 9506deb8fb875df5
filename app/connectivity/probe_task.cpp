// connectivity/probe_task.cpp - the probe loop: compute the wait, wait, probe when due.
#include "connectivity/probe_task.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "platform/http/json_request.hpp"
#include "qv/async/select.hpp"

namespace qv::app::connectivity {

namespace {

// The monotonic time the status says the next probe is due.
std::int64_t due_from_status(const ConnectivityMonitor& monitor, std::int64_t now_mono) {
  // One copy of the status serves both checks, so they cannot see two different states.
  const ConnectivityStatus status = monitor.status();
  if (std::holds_alternative<Online>(status)) {
    // Counted from now, not from the last success, so this is a time to check again;
    // `probe_needed` decides then whether a request goes out.
    return now_mono + kOnlineProbeIntervalMs;
  }
  // Attempt 0 means no outcome has been recorded yet, so the first probe does not wait.
  if (const auto* connecting = std::get_if<Connecting>(&status); connecting != nullptr && connecting->attempt == 0) {
    return now_mono;
  }
  return monitor.next_retry_mono_ms();
}

// At the end of a timed wait: online only needs a probe after 300 s without a success.
bool probe_needed(const ConnectivityMonitor& monitor, std::int64_t now_mono) {
  if (!std::holds_alternative<Online>(monitor.status())) {
    return true;
  }
  const std::optional<std::int64_t> last_success = monitor.last_success_mono_ms();
  // With no success on record the answer is yes. A success at 200 s seen from 300 s is 100 s old
  // and holds the probe back.
  return !last_success || now_mono - *last_success >= kOnlineProbeIntervalMs;
}

}  // namespace

boost::asio::awaitable<void> probe_health(platform::http::ApiClient client) {
  std::string path = "/healthz";
  const platform::http::JsonAnswer<json::Value> answer =
      co_await platform::http::get_json<json::Value>(std::move(client), platform::http::Method::Get, std::move(path),
                                                     std::nullopt);
  static_cast<void>(answer);
}

Probe health_probe(platform::http::ApiClient client) {
  // The lambda keeps its own client and hands a copy to every call, so the probe can run again and
  // again.
  return [client = std::move(client)]() { return probe_health(client); };
}

boost::asio::awaitable<void> connectivity_task(std::shared_ptr<ConnectivityMonitor> monitor, Probe probe) {
  async::Clock& clock = monitor->clock();
  std::optional<std::int64_t> last_probe_end;
  bool retry_pending = false;
  for (;;) {
    const std::int64_t now_mono = clock.mono_ms();
    // Receiving the retry signal uses it up, so this flag carries the request across passes until
    // a probe runs.
    std::int64_t due = retry_pending ? now_mono : due_from_status(*monitor, now_mono);
    if (last_probe_end) {
      // The floor also binds a pending retry: a probe that ended at 20,000 ms allows the next one
      // at 21,000 ms.
      due = std::max(due, *last_probe_end + kMinProbeGapMs);
    }
    async::Deadline deadline{clock, due};
    // The index follows the argument order: 0 is a retry, 1 a status change, 2 the deadline.
    const auto woke = co_await async::select(monitor->retry_signal(), monitor->changes(), deadline);
    if (woke.index() == 0) {
      retry_pending = true;
      continue;
    }
    if (woke.index() == 1) {
      continue;
    }
    // The clock is read again because `now_mono` dates from before the wait. A pending retry skips
    // the check, so it probes even while online.
    if (!retry_pending && !probe_needed(*monitor, clock.mono_ms())) {
      continue;
    }
    retry_pending = false;
    co_await probe();
    // Taken after the probe has finished, so a slow probe is still followed by the full gap.
    last_probe_end = clock.mono_ms();
  }
}

}  // namespace qv::app::connectivity
