// qv/async/broadcast.hpp - a bounded fan-out channel in which every receiver sees every message.
//
// `auto tx = broadcast<Msg>(64); auto rx = tx.subscribe();` The sender never waits: it writes into
// a ring of `capacity` slots, overwriting the oldest. Each receiver reads at its own cursor; one
// that fell more than `capacity` behind skips to the oldest kept message and gets `Lagged{n}`
// first (the caller logs "<area>.server_lagged"). After the last sender goes, receivers drain
// what is left and then get `Closed`. Messages are copied to each receiver.
//
// Lives on: any thread; copy a handle to share it, do not share one handle between threads. A
// moved-from handle may only be assigned or destroyed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"
#include "qv/async/notify.hpp"

namespace qv::async {

// The receiver fell behind and `missed` messages were lost to it.
struct Lagged {
  std::uint64_t missed = 0;
  friend bool operator==(const Lagged&, const Lagged&) = default;
};
// Every sender is gone and the receiver has read everything.
struct Closed {
  friend bool operator==(const Closed&, const Closed&) = default;
};

template <class T>
using BroadcastItem = std::variant<T, Lagged, Closed>;

namespace detail {

template <class T>
struct BroadcastState {
  explicit BroadcastState(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

  // Mutex held: what the receiver at `next` gets now, if anything.
  std::optional<BroadcastItem<T>> take_locked(std::uint64_t& next) const {
    const std::uint64_t oldest = head > ring.size() ? head - ring.size() : 0;
    if (next < oldest) {
      const std::uint64_t missed = oldest - next;
      next = oldest;
      return BroadcastItem<T>(std::in_place_index<1>, Lagged{missed});
    }
    if (next < head) {
      return BroadcastItem<T>(std::in_place_index<0>, *ring[next++ % ring.size()]);
    }
    if (closed) {
      return BroadcastItem<T>(std::in_place_index<2>);
    }
    return std::nullopt;
  }

  std::mutex mutex;
  std::vector<std::optional<T>> ring;
  std::uint64_t head = 0;  // sequence number of the next message
  bool closed = false;
  std::size_t sender_handles = 0;
  LinkList waiters;
  LinkList watchers;
};

}  // namespace detail

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> state, std::uint64_t next)
      : state_(std::move(state)), next_(next) {}

  // The next message, `Lagged{n}` after falling behind, or `Closed`. Throws operation_aborted
  // when cancelled while waiting.
  [[nodiscard]] boost::asio::awaitable<BroadcastItem<T>> recv() {
    auto& s = *state_;
    for (;;) {
      detail::Waiter waiter;
      {
        std::lock_guard lock(s.mutex);
        if (auto item = s.take_locked(next_)) {
          co_return std::move(*item);
        }
        s.waiters.push_back(waiter);
      }
      co_await detail::park(s.mutex, waiter);
    }
  }

  // What `recv` would give now, without waiting; nullopt when nothing is there yet.
  [[nodiscard]] std::optional<BroadcastItem<T>> try_recv() {
    std::lock_guard lock(state_->mutex);
    return state_->take_locked(next_);
  }

  friend std::optional<BroadcastItem<T>> select_try(BroadcastReceiver& rx) { return rx.try_recv(); }
  friend void select_watch(BroadcastReceiver& rx, detail::ReadyLink& link, Notify& signal) {
    auto& s = *rx.state_;
    detail::HandOffLock lock(s.mutex);
    link.attach(s.mutex, s.watchers, signal);
    if (rx.next_ < s.head || s.closed) {
      signal.notify();
    }
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> state_;
  std::uint64_t next_;
};

template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::shared_ptr<detail::BroadcastState<T>> state) : state_(std::move(state)) {
    acquire();
  }
  BroadcastSender(const BroadcastSender& other) : state_(other.state_) { acquire(); }
  BroadcastSender(BroadcastSender&&) noexcept = default;
  BroadcastSender& operator=(BroadcastSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~BroadcastSender() { release(); }

  // Publishes to every current receiver; never waits.
  void send(T value) {
    detail::HandOffLock lock(state_->mutex);
    auto& s = *state_;
    s.ring[s.head % s.ring.size()] = std::move(value);
    ++s.head;
    detail::wake_all(s.waiters);
    detail::notify_ready(s.watchers);
  }

  // A receiver that sees every message sent from now on.
  [[nodiscard]] BroadcastReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return BroadcastReceiver<T>(state_, state_->head);
  }

 private:
  void acquire() {
    std::lock_guard lock(state_->mutex);
    ++state_->sender_handles;
  }
  void release() {
    if (!state_) {
      return;
    }
    detail::WakingLock lock(state_->mutex);
    if (--state_->sender_handles == 0) {
      state_->closed = true;
      detail::wake_all(state_->waiters);
      detail::notify_ready(state_->watchers);
    }
  }

  std::shared_ptr<detail::BroadcastState<T>> state_;
};

// A broadcast channel keeping the last `capacity` messages (at least 1).
template <class T>
[[nodiscard]] BroadcastSender<T> broadcast(std::size_t capacity) {
  return BroadcastSender<T>(std::make_shared<detail::BroadcastState<T>>(capacity));
}

}  // namespace qv::async
