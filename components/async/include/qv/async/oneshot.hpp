// qv/async/oneshot.hpp - a channel for exactly one value, typically a reply.
//
// `auto [tx, rx] = oneshot<Reply>();` The sender sends once; the receiver awaits the value, or
// learns that the sender went away without sending (nullopt). Both ends are move-only.
//
// Lives on: any thread; the sender is often moved into a job that runs on a named thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_done = false;  // sent or dropped
  bool receiver_gone = false;
  LinkList waiters;
};

}  // namespace detail

template <class T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      finish(std::nullopt);
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotSender() { finish(std::nullopt); }

  // Delivers the value. False when the receiver is gone or a value was already sent.
  bool send(T value) { return finish(std::optional<T>(std::move(value))); }

 private:
  bool finish(std::optional<T> value) {
    auto state = std::move(state_);
    if (!state) {
      return false;
    }
    detail::WakingLock lock(state->mutex);
    state->sender_done = true;
    const bool delivered = value.has_value() && !state->receiver_gone;
    if (delivered) {
      state->value = std::move(value);
    }
    detail::wake_all(state->waiters);
    return delivered;
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      leave();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotReceiver() { leave(); }

  // The value, or nullopt when the sender went away without sending (or it was already taken).
  // Throws operation_aborted when cancelled while waiting.
  // The value if it was sent already; nullopt while it is pending, after the sender went away
  // without sending, or once taken. Never waits.
  [[nodiscard]] std::optional<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->value, std::nullopt);
  }

  [[nodiscard]] boost::asio::awaitable<std::optional<T>> recv() {
    auto& s = *state_;
    detail::Waiter waiter;
    {
      std::lock_guard lock(s.mutex);
      if (s.sender_done) {
        co_return std::exchange(s.value, std::nullopt);
      }
      s.waiters.push_back(waiter);
    }
    co_await detail::park(s.mutex, waiter);
    std::lock_guard lock(s.mutex);
    co_return std::exchange(s.value, std::nullopt);
  }

 private:
  void leave() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
    }
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace qv::async
