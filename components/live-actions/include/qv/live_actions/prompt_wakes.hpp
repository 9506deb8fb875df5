// qv/live_actions/prompt_wakes.hpp - asking the kernel to serve a thread's wake-ups promptly.
//
// "live-timer" and "live-plan" sleep most of the time and must run soon after they are woken,
// also while other threads keep every CPU busy (speech synthesis, a build, a game). Two per-thread
// settings that need no right do that: a timer slack of 1 ns, so a timed sleep ends when asked
// and not up to 50 us later, and a fair-share slice of 100 us in place of the default (2.8 ms
// with 8 CPUs or more): a woken thread with a shorter slice than the running one preempts it at
// once, where it would otherwise wait for that slice, or a scheduler tick, to end. The thread
// keeps its policy and nice value; a real-time thread is left alone. Kernels before 6.12 ignore
// the slice.
//
// Lives on: the thread it is called on; it changes nothing else.
#pragma once

namespace qv::live_actions {

// Applies both settings to the calling thread; a setting the kernel refuses is left as it was.
void prefer_prompt_wakes() noexcept;

}  // namespace qv::live_actions
