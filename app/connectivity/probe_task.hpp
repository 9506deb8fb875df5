// connectivity/probe_task.hpp - the loop that probes "/healthz" on the monitor's schedule.
//
// The first probe runs at once (the monitor starts connecting, attempt 0). While online the loop
// wakes every 300 s and probes only when no request has succeeded for 300 s; while connecting or
// offline it probes at the monitor's next retry. A retry request ends any wait. Every status
// change makes the loop compute its wait afresh without probing. Waits run on the monotonic
// clock, and no probe starts less than 1 s after the previous one ended, so a probe whose outcome
// never reaches the monitor cannot turn the loop into a busy one.
//
// Lives on: one task of the runtime, spawned once at start-up and stopped through its handle.
// Errors: none; probe outcomes reach the monitor through the ApiClient's observer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "connectivity/monitor.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::connectivity {

inline constexpr std::int64_t kOnlineProbeIntervalMs = 300'000;
inline constexpr std::int64_t kMinProbeGapMs = 1'000;

// One probe; its outcome is expected to reach the monitor through the observer.
using Probe = std::function<boost::asio::awaitable<void>()>;

// A GET of "/healthz" without a token through the client's usual JSON request; the answer is
// dropped.
[[nodiscard]] boost::asio::awaitable<void> probe_health(platform::http::ApiClient client);

// `probe_health` bound to `client`.
[[nodiscard]] Probe health_probe(platform::http::ApiClient client);

// Runs until cancelled; waits on the monitor's clock.
[[nodiscard]] boost::asio::awaitable<void> connectivity_task(std::shared_ptr<ConnectivityMonitor> monitor, Probe probe);

}  // namespace qv::app::connectivity
