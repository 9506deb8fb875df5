// qv/async/wake_batch.hpp - hand off the coroutines a thread wakes together, once.
//
// While a `WakeBatch` is alive, every coroutine that this thread's channel operations make ready
// waits in the thread's batch; when the outermost batch ends they are handed off together. One
// whose executor runs on this thread now (the same strand, or the same single-threaded loop)
// resumes here without a post; the others go to their execution context in one post per context,
// which resumes each on its own strand at once when that strand is idle (the worker that takes the
// post of a large batch first asks other workers to help, one for each eight coroutines, and each
// of them claims the next coroutine until none is left, so that the workers that wake first share
// the batch out). A thread that completes many replies in one go (the database writer answering a
// committed group, the capture bus delivering one event to every subscriber) so pays one hand-off
// instead of one per waiter.
// A batch must not live across a co_await: it belongs to the thread, not to the coroutine.
//
// Lives on: the thread that made it; not movable.
#pragma once

namespace qv::async {

class WakeBatch {
 public:
  WakeBatch();
  WakeBatch(const WakeBatch&) = delete;
  WakeBatch& operator=(const WakeBatch&) = delete;
  ~WakeBatch();
};

}  // namespace qv::async
