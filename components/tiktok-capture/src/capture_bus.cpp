// qv/tiktok_capture/capture_bus.cpp - subscriber list under an async lock, one bounded queue each.
#include "qv/tiktok_capture/capture_bus.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "qv/async/mutex.hpp"

namespace qv::tiktok_capture {

struct CaptureBus::Shared {
  explicit Shared(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

  void drop_closed() {
    std::erase_if(senders, [](const async::QueueSender<CaptureEvent>& sender) { return sender.is_closed(); });
  }

  const std::size_t capacity;
  async::Mutex mutex;
  std::vector<async::QueueSender<CaptureEvent>> senders;  // in subscription order
};

CaptureBus::CaptureBus(std::size_t capacity) : shared_(std::make_shared<Shared>(capacity)) {}

std::size_t CaptureBus::capacity() const noexcept { return shared_->capacity; }

boost::asio::awaitable<CaptureBus::Receiver> CaptureBus::subscribe() {
  const std::shared_ptr<Shared> shared = shared_;
  auto [sender, receiver] = async::bounded<CaptureEvent>(shared->capacity);
  auto guard = co_await shared->mutex.lock();
  shared->senders.push_back(std::move(sender));
  co_return std::move(receiver);
}

boost::asio::awaitable<void> CaptureBus::publish(CaptureEvent event) {
  const std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await shared->mutex.lock();
  shared->drop_closed();
  bool some_send_failed = false;
  const std::size_t count = shared->senders.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The list cannot change while the lock is held; the last subscriber takes the original.
    // (Each argument is a named value: GCC 12 mishandles temporaries inside co_await.)
    auto& sender = shared->senders[i];
    CaptureEvent copy = i + 1 == count ? std::move(event) : event;
    const bool sent = co_await sender.send(std::move(copy));
    some_send_failed = some_send_failed || !sent;
  }
  if (some_send_failed) shared->drop_closed();
}

boost::asio::awaitable<std::size_t> CaptureBus::subscriber_count() {
  const std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await shared->mutex.lock();
  co_return shared->senders.size();
}

}  // namespace qv::tiktok_capture
