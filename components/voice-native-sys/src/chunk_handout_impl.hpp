// qv/voice_native_sys/chunk_handout_impl.hpp - the shared counters from which the threads of a
// run take the chunks of its work.
//
// A run is a sequence of steps (a graph node, or one phase of a node); each step's work is cut
// into a number of chunks that every thread of the run computes alike. A thread takes the next
// chunk with take() and reports it with finish(); the thread that finishes a step's last chunk
// opens the next step. So a running thread takes whatever a descheduled one has not started, a
// step is over when its chunks are, and a thread that comes late finds nothing left and passes
// on without holding anyone back. The word taken from carries the step's number, so a late
// thread never takes a chunk of a later step for one of its own step; and no chunk of a step can
// be taken before the step before it is complete.
// Lives on: every thread of a run; reset() only between runs.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv::voice_native_sys {

class ChunkHandout {
 public:
  // Step 0 open, nothing taken.
  void reset();
  // The next chunk of `step` (of `total`, at least 1), or -1 when none is left to take.
  [[nodiscard]] std::int64_t take(std::uint32_t step, std::int64_t total);
  // A chunk taken from `step` is done; the step's last opens step + 1.
  void finish(std::uint32_t step, std::int64_t total);
  // Returns once every chunk of `step` is done.
  void wait_done(std::uint32_t step);

 private:
  alignas(64) std::atomic<std::uint64_t> next_{0};  // step << 32 | the next chunk to take
  alignas(64) std::atomic<std::int64_t> done_{0};   // chunks of the open step finished
  alignas(64) std::atomic<std::uint32_t> open_{0};  // the step open for taking
  alignas(64) std::atomic<int> sleepers_{0};
};

}  // namespace qv::voice_native_sys
