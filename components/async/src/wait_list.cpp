// qv/async/wait_list.cpp - parking and waking coroutines and threads on channel wait lists.
//
// A parked coroutine's completion handler is kept behind a small virtual `Resumer`; waking posts
// it back to the coroutine's own executor (its strand), where the cancellation slot is cleared
// before the coroutine continues. The parked handler counts as outstanding work of its executor.
#include "qv/async/detail/wait_list.hpp"

#include <utility>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/async/notify.hpp"

namespace asio = boost::asio;

namespace qv::async::detail {

class Resumer {
 public:
  virtual ~Resumer() = default;
  // Schedules the parked coroutine with `ec` and destroys this resumer.
  virtual void resume(boost::system::error_code ec) = 0;
};

namespace {

template <class Handler>
class HandlerResumer final : public Resumer {
 public:
  explicit HandlerResumer(Handler handler)
      : handler_(std::move(handler)),
        work_(asio::prefer(asio::get_associated_executor(handler_), asio::execution::outstanding_work.tracked)) {}

  void resume(boost::system::error_code ec) override {
    auto handler = std::move(handler_);
    auto work = std::move(work_);
    delete this;
    asio::post(work, [handler = std::move(handler), ec]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(ec);
    });
  }

 private:
  Handler handler_;
  std::decay_t<decltype(asio::prefer(asio::get_associated_executor(std::declval<Handler&>()),
                                     asio::execution::outstanding_work.tracked))>
      work_;
};

// The coroutines woken under this thread's `WakingLock`s, resumed when the outermost one goes.
// The list keeps its capacity, so waking allocates only while it grows.
thread_local int waking_locks_held = 0;
thread_local bool resuming_deferred = false;
thread_local std::vector<Resumer*> deferred_resumes;

}  // namespace

WakingLock::WakingLock(std::mutex& mutex) : lock_(mutex) { ++waking_locks_held; }

WakingLock::~WakingLock() {
  lock_.unlock();
  if (--waking_locks_held != 0 || resuming_deferred || deferred_resumes.empty()) {
    return;
  }
  // A resume may destroy a frame whose handles take channel locks again and wake more waiters;
  // those are appended and resumed by this same loop, in order.
  resuming_deferred = true;
  struct Done {
    ~Done() {
      deferred_resumes.clear();
      resuming_deferred = false;
    }
  } done;
  for (std::size_t i = 0; i < deferred_resumes.size(); ++i) {
    deferred_resumes[i]->resume({});
  }
}

void LinkList::insert_before(Link* position, Link& link) {
  link.list_ = this;
  link.next_ = position;
  link.prev_ = position != nullptr ? position->prev_ : tail_;
  if (link.prev_ != nullptr) {
    link.prev_->next_ = &link;
  } else {
    head_ = &link;
  }
  if (position != nullptr) {
    position->prev_ = &link;
  } else {
    tail_ = &link;
  }
}

void LinkList::erase(Link& link) {
  if (link.prev_ != nullptr) {
    link.prev_->next_ = link.next_;
  } else {
    head_ = link.next_;
  }
  if (link.next_ != nullptr) {
    link.next_->prev_ = link.prev_;
  } else {
    tail_ = link.prev_;
  }
  link.prev_ = nullptr;
  link.next_ = nullptr;
  link.list_ = nullptr;
}

Link* LinkList::pop_front() {
  Link* link = head_;
  if (link != nullptr) {
    erase(*link);
  }
  return link;
}

Waiter::~Waiter() = default;

void wake(Waiter& waiter) {
  if (waiter.linked()) {
    waiter.list()->erase(waiter);
  }
  waiter.done_ = true;
  if (Resumer* resumer = std::exchange(waiter.resumer_, nullptr)) {
    if (waking_locks_held > 0) {
      deferred_resumes.push_back(resumer);
    } else {
      resumer->resume({});
    }
  } else if (waiter.thread_cv_ != nullptr) {
    waiter.thread_cv_->notify_all();
  }
}

void wake_all(LinkList& list) {
  while (Link* link = list.front()) {
    wake(static_cast<Waiter&>(*link));
  }
}

void cancel_parked(std::mutex& mutex, Waiter& waiter) {
  std::unique_lock lock(mutex);
  if (waiter.done_) {
    return;  // already woken: the wake wins and the coroutine resumes normally
  }
  if (waiter.linked()) {
    waiter.list()->erase(waiter);
  }
  waiter.done_ = true;
  Resumer* resumer = std::exchange(waiter.resumer_, nullptr);
  lock.unlock();
  resumer->resume(asio::error::operation_aborted);
}

asio::awaitable<void> park(std::mutex& mutex, Waiter& waiter) {
  auto initiate = [&mutex, &waiter](auto handler) {
    using Handler = decltype(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    std::unique_lock lock(mutex);
    auto* resumer = new HandlerResumer<Handler>(std::move(handler));
    if (waiter.done_) {
      lock.unlock();
      resumer->resume({});
      return;
    }
    waiter.resumer_ = resumer;
    if (slot.is_connected()) {
      slot.assign([&mutex, &waiter](asio::cancellation_type type) {
        if (type != asio::cancellation_type::none) {
          cancel_parked(mutex, waiter);
        }
      });
    }
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), asio::use_awaitable);
}

void park_thread(std::mutex& mutex, Waiter& waiter) {
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  waiter.thread_cv_ = &cv;
  cv.wait(lock, [&waiter] { return waiter.done_; });
  waiter.thread_cv_ = nullptr;
}

bool park_thread_until(std::mutex& mutex, Waiter& waiter, std::chrono::steady_clock::time_point until) {
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  waiter.thread_cv_ = &cv;
  const bool woken = cv.wait_until(lock, until, [&waiter] { return waiter.done_; });
  waiter.thread_cv_ = nullptr;
  if (!woken && waiter.linked()) {
    waiter.list()->erase(waiter);
  }
  return woken;
}

ReadyLink::~ReadyLink() {
  if (mutex_ == nullptr) {
    return;
  }
  std::lock_guard lock(*mutex_);
  if (linked()) {
    list()->erase(*this);
  }
}

void ReadyLink::attach(std::mutex& mutex, LinkList& list, Notify& signal) {
  mutex_ = &mutex;
  signal_ = &signal;
  list.push_back(*this);
}

void notify_ready(LinkList& list) {
  for (Link* link = list.front(); link != nullptr; link = link->next()) {
    static_cast<ReadyLink*>(link)->signal_->notify();
  }
}

}  // namespace qv::async::detail
