// qv/live_actions/prompt_wakes.hpp - asking the kernel to serve a thread's wake-ups promptly.
//
// "live-timer" and "live-plan" sleep most of the time and must run soon after they are woken,
// also while other threads keep every CPU busy (speech synthesis, a build, a game).
// Where the process may use real-time scheduling (CAP_SYS_NICE, or an RLIMIT_RTPRIO of 1 or
// more), the thread takes SCHED_FIFO at the lowest priority: a woken real-time thread takes a
// CPU from any fair-share thread at once and keeps it until it sleeps again. The kernel's
// real-time throttling (sched_rt_runtime_us) still leaves the other threads their share should
// one of them run away, and threads it starts begin as fair-share threads again.
// Otherwise two per-thread settings that need no right do the most they can: a timer slack of
// 1 ns, so a timed sleep ends when asked and not up to 50 us later, and a fair-share slice of
// 100 us in place of the default (2.8 ms with 8 CPUs or more): a woken thread with a shorter
// slice than the running one preempts it at once, where it would otherwise wait for that slice,
// or a scheduler tick, to end (kernels before 6.12 ignore the slice).
// A thread made nicer than the default (nice above 0) or already given another policy keeps it:
// whoever lowered the agent's priority gets no real-time threads from it.
//
// Lives on: the thread it is called on; it changes nothing else.
#pragma once

namespace qv::live_actions {

// Applies the settings to the calling thread; a setting the kernel refuses is left as it was.
void prefer_prompt_wakes() noexcept;

}  // namespace qv::live_actions
