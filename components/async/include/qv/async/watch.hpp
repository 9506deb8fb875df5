// qv/async/watch.hpp - a channel that holds the current value and wakes readers when it changes.
//
// `auto [tx, rx] = watch<Status>(initial);` `tx.send(v)` replaces the value. A receiver's `get()`
// reads the current value; `changed()` waits for a value the receiver has not seen yet and returns
// the latest one, so a slow reader skips intermediate values. Whatever a receiver has read counts
// as seen. When the sender goes, `changed()` yields nullopt (after any last unseen value).
//
// Lives on: any thread. The sender is move-only; receivers are copied (a copy keeps what the
// original has seen). A moved-from handle may only be assigned or destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

namespace detail {

template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}
  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool closed = false;
  LinkList waiters;
};

}  // namespace detail

template <class T>
class WatchReceiver {
 public:
  WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {}

  // A copy of the current value, now marked seen.
  [[nodiscard]] T get() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // Waits until the value differs from the last one seen and returns the latest; nullopt once the
  // sender is gone. Throws operation_aborted when cancelled while waiting.
  [[nodiscard]] boost::asio::awaitable<std::optional<T>> changed() {
    auto& s = *state_;
    for (;;) {
      detail::Waiter waiter;
      {
        std::lock_guard lock(s.mutex);
        if (s.version != seen_) {
          seen_ = s.version;
          co_return s.value;
        }
        if (s.closed) {
          co_return std::nullopt;
        }
        s.waiters.push_back(waiter);
      }
      co_await detail::park(s.mutex, waiter);
    }
  }

 private:
  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_;
};

template <class T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~WatchSender() { close(); }

  // Replaces the value and wakes every receiver waiting in `changed()`.
  void send(T value) {
    detail::HandOffLock lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    detail::wake_all(state_->waiters);
  }

  [[nodiscard]] T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A new receiver that counts the current value as seen.
  [[nodiscard]] WatchReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return WatchReceiver<T>(state_, state_->version);
  }

 private:
  void close() {
    if (!state_) {
      return;
    }
    detail::WakingLock lock(state_->mutex);
    state_->closed = true;
    detail::wake_all(state_->waiters);
  }

  std::shared_ptr<detail::WatchState<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial) {
  auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
  return {WatchSender<T>(state), WatchReceiver<T>(state, 0)};
}

}  // namespace qv::async
