// qv/async/detail/wait_list.hpp - the parking lot every channel of qv::async is built on.
//
// A channel keeps its parked coroutines (or blocked threads) in intrusive lists of `Waiter` nodes
// that live in the waiting frame, all guarded by the channel's own std::mutex. A waker completes a
// node under that mutex; the parked coroutine resumes later on its own executor, never inline.
// Closing a channel (an explicit close, or the last handle of a side going) holds the mutex
// through a `WakingLock` instead: the coroutines it wakes are posted only once the lock is
// released, because closing is what runs while an io_context is torn down, when a post destroys
// the coroutine's frame at once and the frame's own handles lock the same channel again.
// `ReadyLink` is how `select` watches a source without taking anything from it.
//
// Lives on: any thread; every list and node is guarded by the mutex of the object that owns it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <boost/asio/awaitable.hpp>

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

// A channel's lock for closing. The coroutines woken while it is held are resumed after it is
// released, or after the outermost one when the thread holds several (a closing channel signalling
// a select's notify).
class WakingLock {
 public:
  explicit WakingLock(std::mutex& mutex);
  WakingLock(const WakingLock&) = delete;
  WakingLock& operator=(const WakingLock&) = delete;
  ~WakingLock();

 private:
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
  std::condition_variable* thread_cv_ = nullptr;
};

// Owner's mutex held: unlinks `waiter`, marks it done and schedules its coroutine (or wakes its
// thread). Under a `WakingLock` the coroutine is posted to its executor when that lock is released,
// otherwise at once.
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
