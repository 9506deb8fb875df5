// qv/async/deferred_wake_batch.hpp - wake coroutines once the handler running now returns.
//
// A `DeferredWakeBatch` is a `WakeBatch` whose coroutines are neither resumed in place nor handed
// to another worker at once: each goes to its own executor as a continuation of the handler that
// runs on this thread, and runs once that handler returns to its io_context (the queued
// continuations then go to whichever workers are idle). On a thread that runs none of that
// executor's handlers it is posted as usual. A publisher that fills many queues during one run so
// wakes each idle reader once, not once per value: readers woken by the first value find the
// later ones already queued and take them without waiting. Wakes made while closing are posted as
// in any batch. Like a WakeBatch it must not live across a co_await.
//
// Lives on: the thread that made it; not movable.
#pragma once

namespace qv::async {

class DeferredWakeBatch {
 public:
  DeferredWakeBatch();
  DeferredWakeBatch(const DeferredWakeBatch&) = delete;
  DeferredWakeBatch& operator=(const DeferredWakeBatch&) = delete;
  ~DeferredWakeBatch();
};

}  // namespace qv::async
