// qv/tiktok_capture/capture_bus.hpp - the publish/subscribe hub through which everything capture produces leaves it.
//
// One bus per process; copies are handles on the same subscriber list. `subscribe` gives a bounded
// queue (10 000 messages by default) that receives every message published after the call, in
// publication order. Every subscriber receives the same immutable event, not a copy of its own. `publish` holds the bus's asynchronous lock for its whole run and waits for
// room in every subscriber's queue in turn, so publications never interleave, every subscriber
// sees the same order, and a subscriber that stops reading slows capture down instead of losing
// messages. A subscriber leaves by dropping its receiver; it is removed at the next publish (and
// a publish waiting on its full queue goes on with the next subscriber at once). When the last
// bus handle goes, the queues close and receivers drain what is left and then end. The bus keeps
// a share of the last 256 events it published, so an event's memory goes back to the publishing
// thread as a rule, whose next events reuse it.
//
// Lives on: any task of the runtime; the subscriber list is guarded by the bus's async mutex.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/async/queue.hpp"
#include "qv/tiktok_capture/capture_event.hpp"

namespace qv::tiktok_capture {

class CaptureBus {
 public:
  static constexpr std::size_t kCapacity = 10'000;
  using Receiver = async::QueueReceiver<SharedCaptureEvent>;

  // A bus whose subscriber queues hold `capacity` messages (at least 1).
  explicit CaptureBus(std::size_t capacity = kCapacity);

  [[nodiscard]] boost::asio::awaitable<Receiver> subscribe();
  // Completes once every current subscriber's queue took the event (or the subscriber left).
  // Throws operation_aborted when the publishing task is cancelled.
  [[nodiscard]] boost::asio::awaitable<void> publish(CaptureEvent event);
  // The same for an event already shared, which every subscriber then receives as it is.
  [[nodiscard]] boost::asio::awaitable<void> publish(SharedCaptureEvent event);
  // Subscribers in the list now (those that left are counted until the next publish).
  [[nodiscard]] boost::asio::awaitable<std::size_t> subscriber_count();

  [[nodiscard]] std::size_t capacity() const noexcept;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qv::tiktok_capture
