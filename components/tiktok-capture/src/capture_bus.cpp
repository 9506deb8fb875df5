// qv/tiktok_capture/capture_bus.cpp - subscriber list under an async lock, one bounded queue each,
// one shared event for all of them. A subscriber waiting on its empty queue is woken once the
// publishing task's current step returns, so the events published in one step wake it once. The
// last events published are kept a while, so that the publisher is the one that frees them.
#include "qv/tiktok_capture/capture_bus.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "qv/async/deferred_wake_batch.hpp"
#include "qv/async/mutex.hpp"

namespace qv::tiktok_capture {

struct CaptureBus::Shared {
  explicit Shared(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

  void drop_closed() {
    std::erase_if(senders, [](const async::QueueSender<SharedCaptureEvent>& sender) { return sender.is_closed(); });
  }

  // Keeps `event` until kHeld later events are published. The subscribers have let go of it by
  // then as a rule, so it is freed by the publishing task, on whose thread the next events are
  // allocated: their memory comes back to that thread's allocator cache, not to other threads'.
  void hold(SharedCaptureEvent event) {
    if (held.size() < kHeld) {
      held.push_back(std::move(event));
      return;
    }
    held[next_held] = std::move(event);
    next_held = (next_held + 1) % kHeld;
  }

  static constexpr std::size_t kHeld = 256;
  const std::size_t capacity;
  async::Mutex mutex;
  std::vector<async::QueueSender<SharedCaptureEvent>> senders;  // in subscription order
  std::vector<SharedCaptureEvent> held;  // the last kHeld events published, a ring
  std::size_t next_held = 0;             // the oldest of them once the ring is full
};

CaptureBus::CaptureBus(std::size_t capacity) : shared_(std::make_shared<Shared>(capacity)) {}

std::size_t CaptureBus::capacity() const noexcept { return shared_->capacity; }

boost::asio::awaitable<CaptureBus::Receiver> CaptureBus::subscribe() {
  const std::shared_ptr<Shared> shared = shared_;
  auto [sender, receiver] = async::bounded<SharedCaptureEvent>(shared->capacity);
  auto guard = co_await shared->mutex.lock();
  shared->senders.push_back(std::move(sender));
  co_return std::move(receiver);
}

boost::asio::awaitable<void> CaptureBus::publish(CaptureEvent event) {
  // Named first: GCC 12 mishandles temporaries in a coroutine call's arguments.
  SharedCaptureEvent shared_event = std::make_shared<const CaptureEvent>(std::move(event));
  return publish(std::move(shared_event));
}

boost::asio::awaitable<void> CaptureBus::publish(SharedCaptureEvent shared_event) {
  const std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await shared->mutex.lock();
  // A subscriber that left refuses the event (Closed) and is dropped after the loop, which leaves
  // the same list as dropping it first, without asking every queue whether it is closed.
  bool some_send_failed = false;
  const std::size_t count = shared->senders.size();
  // The list cannot change while the lock is held. Subscribers take the event in list order: the
  // queues with room take it at once; at a full queue the publish waits for room before anyone
  // behind it gets the event. Idle readers run once the publisher's current step returns, so the
  // events it publishes in one go wake each of them once.
  for (std::size_t i = 0; i < count;) {
    {
      async::DeferredWakeBatch batch;
      for (; i < count; ++i) {
        const async::TrySend sent = shared->senders[i].try_send(shared_event);
        if (sent == async::TrySend::Full) break;
        some_send_failed = some_send_failed || sent == async::TrySend::Closed;
      }
    }
    if (i == count) break;
    // (Each argument is a named value: GCC 12 mishandles temporaries inside co_await.)
    auto& sender = shared->senders[i];
    SharedCaptureEvent waiting = shared_event;
    const bool sent = co_await sender.send(std::move(waiting));
    some_send_failed = some_send_failed || !sent;
    ++i;
  }
  if (some_send_failed) shared->drop_closed();
  shared->hold(std::move(shared_event));
}

boost::asio::awaitable<std::size_t> CaptureBus::subscriber_count() {
  const std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await shared->mutex.lock();
  co_return shared->senders.size();
}

}  // namespace qv::tiktok_capture
