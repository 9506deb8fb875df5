// qv/async/queue.hpp - bounded multi-producer, multi-consumer queue between tasks and threads.
//
// `auto [tx, rx] = bounded<Job>(1024);` A full queue makes `send` wait; `try_send` never waits and
// says Full or Closed. `unbounded<T>()` makes a queue that is never full, for senders that must
// never wait (a client's outgoing queue). `recv` yields values in order and nullopt once the queue is closed and
// drained. The queue closes on `close()` from either side, when the last sender goes (receivers
// drain what is left) or when the last receiver goes (senders fail); closing wakes every waiter.
// Named threads use `blocking_send` / `blocking_recv`, never on a runtime worker;
// `blocking_recv_until(clock, deadline)` gives up at a deadline of the injected Clock.
//
// Lives on: any thread; copy a handle to share it, do not share one handle between threads. A
// moved-from handle may only be assigned or destroyed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/detail/ring_buffer.hpp"
#include "qv/async/detail/wait_list.hpp"
#include "qv/async/notify.hpp"

namespace qv::async {

enum class TrySend : std::uint8_t { Sent, Full, Closed };

// What a timed receive got: a value, nothing by the deadline, or the end of a drained queue.
template <class T>
struct TimedRecv {
  std::optional<T> value;
  bool closed = false;

  [[nodiscard]] bool timed_out() const { return !value && !closed; }
};

namespace detail {

template <class T>
struct QueueState {
  struct RecvNode : Waiter {
    std::optional<T> value;
  };
  struct SendNode : Waiter {
    explicit SendNode(T v) : value(std::move(v)) {}
    T value;
    bool accepted = false;
  };

  explicit QueueState(std::size_t cap) : buffer(cap), capacity(std::max<std::size_t>(cap, 1)) {}

  // Mutex held: hands `value` to a waiting receiver or buffers it; false when full.
  bool push_locked(T& value) {
    if (Link* link = receivers.pop_front()) {
      auto& node = static_cast<RecvNode&>(*link);
      node.value.emplace(std::move(value));
      wake(node);
      return true;
    }
    if (buffer.size() >= capacity) {
      return false;
    }
    buffer.push_back(std::move(value));
    notify_ready(watchers);
    return true;
  }

  // Mutex held: the oldest buffered value, refilled from the oldest waiting sender.
  std::optional<T> take_locked() {
    if (buffer.empty()) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(buffer.front()));
    buffer.pop_front();
    if (Link* link = senders.pop_front()) {
      auto& node = static_cast<SendNode&>(*link);
      buffer.push_back(std::move(node.value));
      node.accepted = true;
      wake(node);
    }
    return value;
  }

  void close() {
    WakingLock lock(mutex);
    if (closed) {
      return;
    }
    closed = true;
    wake_all(receivers);
    wake_all(senders);
    notify_ready(watchers);
  }

  std::mutex mutex;
  RingBuffer<T> buffer;
  const std::size_t capacity;
  bool closed = false;
  LinkList receivers;
  LinkList senders;
  LinkList watchers;
  // Counted without the mutex: copying a handle does not contend with the queue's traffic.
  std::atomic<std::size_t> sender_handles{0};
  std::atomic<std::size_t> receiver_handles{0};
};

// Counts the handles of one side; the last one to go closes the queue.
template <class T, std::atomic<std::size_t> QueueState<T>::*Count>
class QueueHandle {
 public:
  explicit QueueHandle(std::shared_ptr<QueueState<T>> state) : state_(std::move(state)) { acquire(); }
  QueueHandle(const QueueHandle& other) : state_(other.state_) { acquire(); }
  QueueHandle(QueueHandle&& other) noexcept = default;
  QueueHandle& operator=(QueueHandle other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~QueueHandle() { release(); }

 protected:
  std::shared_ptr<QueueState<T>> state_;

 private:
  void acquire() {
    if (state_) {
      ((*state_).*Count).fetch_add(1, std::memory_order_relaxed);
    }
  }
  void release() {
    if (state_ && ((*state_).*Count).fetch_sub(1, std::memory_order_acq_rel) == 1) {
      state_->close();
    }
  }
};

}  // namespace detail

template <class T>
class QueueSender : detail::QueueHandle<T, &detail::QueueState<T>::sender_handles> {
  using Base = detail::QueueHandle<T, &detail::QueueState<T>::sender_handles>;
  using Base::state_;

 public:
  using Base::Base;

  // Waits while the queue is full. True once the value is queued; false when the queue is closed
  // (the value is dropped). Throws operation_aborted when cancelled while waiting (not queued).
  [[nodiscard]] boost::asio::awaitable<bool> send(T value) {
    auto& s = *state_;
    typename detail::QueueState<T>::SendNode node(std::move(value));
    {
      detail::HandOffLock lock(s.mutex);
      if (s.closed) {
        co_return false;
      }
      if (s.push_locked(node.value)) {
        co_return true;
      }
      s.senders.push_back(node);
    }
    co_await detail::park(s.mutex, node);
    co_return node.accepted;
  }

  // Queues the value only if there is room now; on Full or Closed the value is dropped.
  [[nodiscard]] TrySend try_send(T value) {
    auto& s = *state_;
    detail::HandOffLock lock(s.mutex);
    if (s.closed) {
      return TrySend::Closed;
    }
    return s.push_locked(value) ? TrySend::Sent : TrySend::Full;
  }

  // `send` for named threads: blocks the calling thread while the queue is full.
  [[nodiscard]] bool blocking_send(T value) {
    auto& s = *state_;
    typename detail::QueueState<T>::SendNode node(std::move(value));
    {
      detail::HandOffLock lock(s.mutex);
      if (s.closed) {
        return false;
      }
      if (s.push_locked(node.value)) {
        return true;
      }
      s.senders.push_back(node);
    }
    detail::park_thread(s.mutex, node);
    return node.accepted;
  }

  void close() { state_->close(); }
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }
};

template <class T>
class QueueReceiver : detail::QueueHandle<T, &detail::QueueState<T>::receiver_handles> {
  using Base = detail::QueueHandle<T, &detail::QueueState<T>::receiver_handles>;
  using Base::state_;

 public:
  using Base::Base;

  // The next value; nullopt once the queue is closed and empty. Throws operation_aborted when
  // cancelled while waiting (nothing was taken).
  [[nodiscard]] boost::asio::awaitable<std::optional<T>> recv() {
    auto& s = *state_;
    typename detail::QueueState<T>::RecvNode node;
    {
      detail::HandOffLock lock(s.mutex);
      if (auto value = s.take_locked()) {
        co_return value;
      }
      if (s.closed) {
        co_return std::nullopt;
      }
      s.receivers.push_back(node);
    }
    co_await detail::park(s.mutex, node);
    co_return std::move(node.value);
  }

  // The next value if one is queued now; check `is_closed()` to tell empty from finished.
  [[nodiscard]] std::optional<T> try_recv() {
    detail::HandOffLock lock(state_->mutex);
    return state_->take_locked();
  }

  // Moves up to `count` queued values to the end of `out` (anything with push_back), oldest
  // first, under one lock, so a consumer that takes many at once does not contend for the lock
  // with its senders once per value; the senders that waited for the room they leave are woken
  // together. Says how many it took; 0 when nothing is queued (check `is_closed()`).
  template <class Container>
  std::size_t try_recv_into(Container& out, std::size_t count) {
    detail::HandOffLock lock(state_->mutex);
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
      std::optional<T> value = state_->take_locked();
      if (!value) break;
      out.push_back(std::move(*value));
    }
    return taken;
  }

  // `recv` for named threads: blocks the calling thread while the queue is empty.
  [[nodiscard]] std::optional<T> blocking_recv() {
    auto& s = *state_;
    typename detail::QueueState<T>::RecvNode node;
    {
      detail::HandOffLock lock(s.mutex);
      if (auto value = s.take_locked()) {
        return value;
      }
      if (s.closed) {
        return std::nullopt;
      }
      s.receivers.push_back(node);
    }
    detail::park_thread(s.mutex, node);
    return std::move(node.value);
  }

  // `blocking_recv` that gives up once `clock.mono_ms() >= deadline_mono_ms`.
  [[nodiscard]] TimedRecv<T> blocking_recv_until(Clock& clock, std::int64_t deadline_mono_ms) {
    auto& s = *state_;
    typename detail::QueueState<T>::RecvNode node;
    {
      detail::HandOffLock lock(s.mutex);
      if (auto value = s.take_locked()) {
        return {std::move(value), false};
      }
      if (s.closed) {
        return {std::nullopt, true};
      }
      s.receivers.push_back(node);
    }
    (void)clock.park_thread_until(s.mutex, node, deadline_mono_ms);
    std::lock_guard lock(s.mutex);
    if (node.value) {
      return {std::move(node.value), false};
    }
    return {std::nullopt, s.closed && s.buffer.empty()};
  }

  void close() { state_->close(); }
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  // In a select a queue yields its next value, or nullopt once closed and drained.
  friend std::optional<std::optional<T>> select_try(QueueReceiver& rx) {
    auto& s = *rx.state_;
    detail::HandOffLock lock(s.mutex);
    if (auto value = s.take_locked()) {
      return std::optional<std::optional<T>>(std::in_place, std::move(value));
    }
    if (s.closed) {
      return std::optional<std::optional<T>>(std::in_place, std::nullopt);
    }
    return std::nullopt;
  }
  friend void select_watch(QueueReceiver& rx, detail::ReadyLink& link, Notify& signal) {
    auto& s = *rx.state_;
    detail::HandOffLock lock(s.mutex);
    link.attach(s.mutex, s.watchers, signal);
    if (!s.buffer.empty() || s.closed) {
      signal.notify();
    }
  }
};

// A queue holding at most `capacity` values (at least 1).
template <class T>
[[nodiscard]] std::pair<QueueSender<T>, QueueReceiver<T>> bounded(std::size_t capacity) {
  auto state = std::make_shared<detail::QueueState<T>>(capacity);
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

// A queue that is never full: `send` and `try_send` queue at once while it is open.
template <class T>
[[nodiscard]] std::pair<QueueSender<T>, QueueReceiver<T>> unbounded() {
  return bounded<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace qv::async
