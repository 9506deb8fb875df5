// qv/live_actions/instant.hpp - the monotonic instant the engine's queues and cooldowns use.
//
// Callers pass instants in; nothing in this library reads a clock, so tests drive time freely.
//
// Lives on: any thread (type aliases).
#pragma once

#include <chrono>

namespace qv::live_actions {

using Instant = std::chrono::steady_clock::time_point;

}  // namespace qv::live_actions
