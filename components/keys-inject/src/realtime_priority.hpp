// realtime_priority.hpp - asking the scheduler to run the calling thread in real time.
//
// Lives on: the thread that calls it.
#pragma once

namespace qv::keys_inject::detail {

// SCHED_FIFO at the lowest real-time priority where the process may use it; otherwise nothing
// changes. Returns whether the policy was granted.
bool request_realtime_priority() noexcept;

}  // namespace qv::keys_inject::detail
