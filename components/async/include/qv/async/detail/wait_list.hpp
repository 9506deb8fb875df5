// qv/async/detail/wait_list.hpp - the parking lot every channel of qv::async is built on.
//
// A channel keeps its parked coroutines (or blocked threads) in intrusive lists of `Waiter` nodes
// that live in the waiting frame, all guarded by the channel's own std::mutex. A waker completes a
// node under that mutex through a `HandOffLock` or a `WakingLock`; the coroutines it wakes are
// handed off only once the lock is released (see qv/async/wake_batch.hpp): a coroutine whose
// executor runs on the waking thread right now resumes there at once, the others are posted, one
// post per execution context for all those woken together. A blocked thread woken inside such a
// lock is signalled once the lock is released too, so it does not wake only to block on the
// mutex its waker still holds; its signal is shared with the waker for that, since the thread may
// return from its wait as soon as the mutex is free.
// Closing a channel (an explicit close, or the last handle of a side going) holds a `WakingLock`:
// its coroutines are always posted, never resumed in place, because closing is what runs while an
// io_context is torn down, when a post destroys the coroutine's frame at once and the frame's own
// handles lock the same channel again, and what runs inside the destructors of finishing frames.
// `ReadyLink` is how `select` watches a source without taking anything from it.
//
// Lives on: any thread; every list and node is guarded by the mutex of the object that owns it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "qv/async/wake_batch.hpp"

namespace boost::asio {
class execution_context;
}

namespace qv::async {
class Notify;
}

namespace qv::async::detail {

class LinkList;

// A node of one LinkList at a time.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  [[nodiscard]] bool linked() const { return list_ != nullptr; }
  [[nodiscard]] LinkList* list() const { return list_; }
  [[nodiscard]] Link* next() const { return next_; }
  [[nodiscard]] Link* prev() const { return prev_; }

 private:
  friend class LinkList;
  Link* prev_ = nullptr;
  Link* next_ = nullptr;
  LinkList* list_ = nullptr;
};

// An intrusive FIFO of links; it never owns them.
class LinkList {
 public:
  [[nodiscard]] bool empty() const { return head_ == nullptr; }
  [[nodiscard]] Link* front() const { return head_; }
  [[nodiscard]] Link* back() const { return tail_; }
  void push_back(Link& link) { insert_before(nullptr, link); }
  // Inserts `link` before `position` (at the end when `position` is null).
  void insert_before(Link* position, Link& link);
  void erase(Link& link);
  Link* pop_front();

 private:
  Link* head_ = nullptr;
  Link* tail_ = nullptr;
};

class Resumer;

// A channel's lock for sending and receiving: the coroutines woken while it is held are handed
// off once it is released (after the outermost batch of the thread, when several are held), and
// one whose executor runs on this thread resumes here without a post.
class HandOffLock {
 public:
  explicit HandOffLock(std::mutex& mutex) : lock_(mutex) {}
  HandOffLock(const HandOffLock&) = delete;
  HandOffLock& operator=(const HandOffLock&) = delete;
  ~HandOffLock() { lock_.unlock(); }

 private:
  WakeBatch batch_;  // declared first: the wakes are handed off after the unlock
  std::unique_lock<std::mutex> lock_;
};

// A channel's lock for closing. The coroutines woken while it is held are posted after it is
// released (together with the thread's other deferred wakes), never resumed in place.
class WakingLock {
 public:
  explicit WakingLock(std::mutex& mutex);
  WakingLock(const WakingLock&) = delete;
  WakingLock& operator=(const WakingLock&) = delete;
  ~WakingLock();

 private:
  WakeBatch batch_;
  std::unique_lock<std::mutex> lock_;
};

// One parked coroutine or thread. Channels derive typed nodes from it to carry a value across.
class Waiter : public Link {
 public:
  Waiter() = default;
  ~Waiter();

  [[nodiscard]] bool done() const { return done_; }

 private:
  friend void wake(Waiter& waiter);
  friend boost::asio::awaitable<void> park(std::mutex& mutex, Waiter& waiter);
  friend void park_thread(std::mutex& mutex, Waiter& waiter);
  friend bool park_thread_until(std::mutex& mutex, Waiter& waiter, std::chrono::steady_clock::time_point until);
  friend void cancel_parked(std::mutex& mutex, Waiter& waiter);

  bool done_ = false;
  Resumer* resumer_ = nullptr;
  const boost::asio::execution_context* context_ = nullptr;  // the parked coroutine's, kept for the hand-off
  std::shared_ptr<std::condition_variable> thread_signal_;  // the blocked thread's, while it waits
};

// Owner's mutex held: unlinks `waiter`, marks it done and schedules its coroutine (or wakes its
// thread). Inside a batch (a `HandOffLock`, a `WakingLock` or a `WakeBatch`) the coroutine is
// handed off, and the thread signalled, when the outermost one ends; otherwise the coroutine is
// posted to its executor and the thread signalled at once.
void wake(Waiter& waiter);
// Owner's mutex held: wakes every waiter of `list`, front first.
void wake_all(LinkList& list);

// Suspends the calling coroutine until `waiter` is woken. The waiter must already be linked into
// its owner's list under `mutex` (or already woken). When the task is cancelled before the wake,
// the waiter is unlinked and the await throws boost::system::system_error (operation_aborted).
[[nodiscard]] boost::asio::awaitable<void> park(std::mutex& mutex, Waiter& waiter);
// Blocks the calling thread until `waiter` is woken. Never call it on a runtime worker.
void park_thread(std::mutex& mutex, Waiter& waiter);
// As park_thread, but gives up at `until`: the waiter is unlinked and the result is false.
bool park_thread_until(std::mutex& mutex, Waiter& waiter, std::chrono::steady_clock::time_point until);

// A parking spot for one coroutine that one waker completes once, without a mutex: its state is
// one atomic word (not set, set, or the parked coroutine). What the waker wrote before `set` is
// seen by the coroutine after `wait`. The wake is always posted, never resumed in place, as
// closing wakes are: it may come from the destructor of whatever holds the signal. Inside a batch
// it is handed off with the batch.
//
// Lives on: any thread; one waker and one waiting coroutine.
class OnceSignal {
 public:
  OnceSignal() = default;
  OnceSignal(const OnceSignal&) = delete;
  OnceSignal& operator=(const OnceSignal&) = delete;
  ~OnceSignal() = default;

  // Marks the signal set and wakes the coroutine waiting on it, if any. Call it at most once.
  void set() noexcept;
  [[nodiscard]] bool is_set() const noexcept;
  // Completes once the signal is set (at once when it already is). When the task is cancelled
  // before that, the await throws boost::system::system_error (operation_aborted). At most one
  // coroutine waits, once.
  [[nodiscard]] boost::asio::awaitable<void> wait();

 private:
  std::atomic<std::uintptr_t> state_{0};  // 0: not set, 1: set, else the parked coroutine's Resumer
  const boost::asio::execution_context* context_ = nullptr;  // the parked coroutine's, written before it parks
};

// A select's registration with one source: the source calls `Notify::notify` on the select's
// signal whenever it becomes ready. The destructor unregisters.
class ReadyLink : public Link {
 public:
  ReadyLink() = default;
  ~ReadyLink();

  // Source's mutex held: registers with `list` of the source guarded by `mutex`.
  void attach(std::mutex& mutex, LinkList& list, Notify& signal);

 private:
  friend void notify_ready(LinkList& list);
  std::mutex* mutex_ = nullptr;
  Notify* signal_ = nullptr;
};

// Source's mutex held: tells every select watching the source that it is ready.
void notify_ready(LinkList& list);

}  // namespace qv::async::detail
