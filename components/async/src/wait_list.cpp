// qv/async/wait_list.cpp - parking and waking coroutines and threads on channel wait lists.
//
// A parked coroutine's completion handler is kept behind a small virtual `Resumer`. Waking hands
// it back to the coroutine's own executor (its strand), where the cancellation slot is cleared
// before the coroutine continues: at once when that executor runs on the waking thread, else by a
// post. The parked handler counts as outstanding work of its executor. Resumers come from Asio's
// per-thread recycling allocator, as the coroutine frames do, so parking seldom reaches malloc.
// A blocked thread waits on its own condition variable, shared with its wakers.
#include "qv/async/detail/wait_list.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/detail/thread_context.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/recycling_allocator.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/async/deferred_wake_batch.hpp"
#include "qv/async/notify.hpp"

namespace asio = boost::asio;

namespace qv::async::detail {

class Resumer {
 public:
  virtual ~Resumer() = default;
  // Posts the parked coroutine to its executor with `ec` and destroys this resumer.
  virtual void resume(boost::system::error_code ec) = 0;
  // Resumes the coroutine on this thread now when its executor allows it (its strand is idle or
  // already runs here), else queues it there; destroys this resumer.
  virtual void dispatch() = 0;
  // Queues the coroutine on its executor to run once the handler running on this thread returns
  // (a plain post when this thread runs none of that executor's handlers); destroys this resumer.
  virtual void defer() = 0;
  // True when the coroutine's executor is running on this thread right now.
  [[nodiscard]] virtual bool runs_here() const = 0;
  // The execution context's own executor behind the coroutine's strand; null when unknown.
  [[nodiscard]] virtual asio::any_io_executor context_executor() const = 0;
  // That execution context, null when unknown: compared without copying (and so counting work
  // on) an executor.
  [[nodiscard]] virtual const asio::execution_context* context() const = 0;
};

namespace {

using IoExecutor = asio::io_context::executor_type;
using TrackedIoExecutor =
    std::decay_t<decltype(asio::prefer(std::declval<IoExecutor>(), asio::execution::outstanding_work.tracked))>;

// The executors a coroutine runs on here: a task's strand or a test's plain io_context.
template <class Inner>
bool runs_here_on(const asio::any_io_executor& executor, bool& known) {
  if (const auto* strand = executor.target<asio::strand<Inner>>()) {
    known = true;
    return strand->running_in_this_thread();
  }
  if (const auto* plain = executor.target<Inner>()) {
    known = true;
    return plain->running_in_this_thread();
  }
  return false;
}

template <class Inner>
asio::any_io_executor context_of(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<Inner>>()) {
    return strand->get_inner_executor();
  }
  if (const auto* plain = executor.target<Inner>()) {
    return *plain;
  }
  return {};
}

template <class Inner>
const asio::execution_context* context_pointer_of(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<Inner>>()) {
    return &asio::query(*strand, asio::execution::context);
  }
  if (const auto* plain = executor.target<Inner>()) {
    return &asio::query(*plain, asio::execution::context);
  }
  return nullptr;
}

template <class Handler>
class HandlerResumer final : public Resumer {
 public:
  static void* operator new(std::size_t size) { return asio::recycling_allocator<unsigned char>().allocate(size); }
  static void operator delete(void* resumer, std::size_t size) {
    asio::recycling_allocator<unsigned char>().deallocate(static_cast<unsigned char*>(resumer), size);
  }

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

  void dispatch() override {
    auto handler = std::move(handler_);
    auto work = std::move(work_);
    delete this;
    asio::dispatch(work, [handler = std::move(handler)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(boost::system::error_code());
    });
  }

  void defer() override {
    auto handler = std::move(handler_);
    auto work = std::move(work_);
    delete this;
    asio::defer(work, [handler = std::move(handler)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(boost::system::error_code());
    });
  }

  [[nodiscard]] bool runs_here() const override {
    bool known = false;
    // The tracked copy answers for the handler's own executor without another copy, which would
    // count work on the io_context's shared counter.
    if (const bool here = runs_here_on<TrackedIoExecutor>(work_, known); known) {
      return here;
    }
    const asio::any_io_executor executor = asio::get_associated_executor(handler_);
    const bool here = runs_here_on<IoExecutor>(executor, known);
    return known ? here : runs_here_on<TrackedIoExecutor>(executor, known);
  }

  [[nodiscard]] asio::any_io_executor context_executor() const override {
    if (auto context = context_of<TrackedIoExecutor>(work_)) {
      return context;
    }
    return context_of<IoExecutor>(work_);
  }

  [[nodiscard]] const asio::execution_context* context() const override {
    if (const auto* context = context_pointer_of<TrackedIoExecutor>(work_)) {
      return context;
    }
    return context_pointer_of<IoExecutor>(work_);
  }

 private:
  Handler handler_;
  asio::any_io_executor work_;
};

// The coroutines this thread woke inside its batches, handed off when the outermost one ends.
// `here_allowed` is false for wakes made while closing (posted, never resumed in place); `context`
// was noted when the coroutine parked, so grouping the wakes reads nothing of the parked
// coroutine's own memory; `after_handler` marks the wakes of a DeferredWakeBatch. The lists keep
// their capacity, so waking allocates only while they grow.
struct Deferred {
  Resumer* resumer;
  const asio::execution_context* context;
  bool here_allowed;
  bool after_handler;
};
thread_local int batches_held = 0;
thread_local int deferring_batches_held = 0;
thread_local int closing_locks_held = 0;
thread_local bool handing_off = false;
thread_local std::vector<Deferred> deferred_resumes;
thread_local std::vector<Deferred> handing;
// The blocked threads this thread woke inside its batches, signalled when the outermost one ends.
thread_local std::vector<std::shared_ptr<std::condition_variable>> deferred_signals;

// A batch is resumed by one worker for each this many of its coroutines, up to one per thread of its
// context: a few coroutines are resumed by one worker in turn, which costs less than waking others.
constexpr std::size_t kCoroutinesPerDrain = 8;

// The threads that run the io_context behind `executor`: the concurrency hint it was made with,
// as the runtime's is; 1 when unknown.
std::size_t threads_running(const asio::any_io_executor& executor) {
  asio::io_context* io = nullptr;
  if (const auto* plain = executor.target<IoExecutor>()) {
    io = &plain->context();
  } else if (const auto* tracked = executor.target<TrackedIoExecutor>()) {
    io = &tracked->context();
  }
  const int hint = io != nullptr ? asio::use_service<asio::detail::io_context_impl>(*io).concurrency_hint() : 1;
  return hint > 1 ? static_cast<std::size_t>(hint) : 1;
}

// The coroutines woken together for one execution context, handed to it in one post. The worker
// that takes that post asks for the help of others first (one more post for each
// kCoroutinesPerDrain coroutines, up to one per thread of the context), so that the waking thread
// pays for one wake-up only; then each of these workers claims the next coroutine and resumes it on
// its strand (at once when the strand is idle) until none is left. The workers that wake first so
// share the batch out, and one that is slow to wake, or held up while it resumes, delays no more
// than the coroutine in its hands. Those left when every post was dropped unrun (the context is
// being destroyed) are destroyed with the batch.
class ContextBatch {
 public:
  ContextBatch() = default;
  ContextBatch(const ContextBatch&) = delete;
  ContextBatch& operator=(const ContextBatch&) = delete;
  ~ContextBatch() {
    for (Resumer* resumer : resumers_) {
      delete resumer;
    }
  }

  void add(Resumer* resumer) { resumers_.push_back(resumer); }
  [[nodiscard]] std::size_t size() const { return resumers_.size(); }
  [[nodiscard]] Resumer* release_only() { return std::exchange(resumers_.front(), nullptr); }

  static void post(const std::shared_ptr<ContextBatch>& batch) {
    asio::any_io_executor executor = batch->resumers_.front()->context_executor();  // one copy per context
    asio::post(executor, [batch, executor] {
      const std::size_t wanted = (batch->size() + kCoroutinesPerDrain - 1) / kCoroutinesPerDrain;
      for (std::size_t helpers = std::min(wanted, threads_running(executor)); helpers > 1; --helpers) {
        asio::post(executor, [batch] { batch->drain(); });
      }
      batch->drain();
    });
  }

 private:
  void drain() {
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < resumers_.size();
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
      std::exchange(resumers_[i], nullptr)->dispatch();
    }
  }

  std::vector<Resumer*> resumers_;
  std::atomic<std::size_t> next_{0};
};

// Hands off one batch of woken coroutines: others' contexts get one post each, then those whose
// executor runs on this thread resume here, in the order they were woken. Its working lists keep
// their capacity from one batch to the next: it never runs nested on a thread (end_batch).
void hand_off(std::vector<Deferred>& batch) {
  // A thread that runs no io_context (the database writer, say) resumes nothing in place.
  const bool runs_executors = asio::detail::thread_context::top_of_thread_call_stack() != nullptr;
  if (batch.size() == 1) {  // the common case, without the grouping's allocations
    const Deferred woken = batch.front();
    batch.clear();
    if (woken.after_handler) {
      woken.resumer->defer();
    } else if (woken.here_allowed && runs_executors && woken.resumer->runs_here()) {
      woken.resumer->dispatch();
    } else {
      woken.resumer->resume({});
    }
    return;
  }
  thread_local std::vector<std::pair<const asio::execution_context*, std::shared_ptr<ContextBatch>>> posts;
  thread_local std::vector<Resumer*> here;
  posts.clear();
  here.clear();
  for (const Deferred& woken : batch) {
    if (woken.after_handler) {
      woken.resumer->defer();  // each to its own strand, so idle workers can take them in parallel
      continue;
    }
    if (woken.here_allowed && runs_executors && woken.resumer->runs_here()) {
      here.push_back(woken.resumer);
      continue;
    }
    const asio::execution_context* context = woken.context;
    if (context == nullptr) {
      woken.resumer->resume({});
      continue;
    }
    auto it = std::find_if(posts.begin(), posts.end(), [context](const auto& post) { return post.first == context; });
    if (it == posts.end()) {
      posts.emplace_back(context, std::make_shared<ContextBatch>());
      it = std::prev(posts.end());
    }
    it->second->add(woken.resumer);
  }
  batch.clear();
  for (auto& [context, resumers] : posts) {
    if (resumers->size() == 1) {
      resumers->release_only()->resume({});  // straight to its own strand
    } else {
      ContextBatch::post(resumers);
    }
  }
  posts.clear();
  // A resumed coroutine's wakes go to the thread's next batch, never into these lists.
  for (std::size_t i = 0; i < here.size(); ++i) {
    std::exchange(here[i], nullptr)->dispatch();
  }
  here.clear();
}

// Hands off a woken coroutine: with the thread's batch when one is open, else posted at once.
void hand_off_woken(Resumer* resumer, const asio::execution_context* context, bool here_allowed) {
  if (batches_held > 0) {
    deferred_resumes.push_back({resumer, context, here_allowed, here_allowed && deferring_batches_held > 0});
  } else {
    resumer->resume({});
  }
}

// The condition variable this thread blocks on. A waker that signals after releasing the mutex
// holds a share of it, so a signal that comes after the thread's wait ended (it timed out, or saw
// the wake first) lands on a live object; a later wait of the thread takes it as a spurious wake.
const std::shared_ptr<std::condition_variable>& this_thread_signal() {
  thread_local const auto signal = std::make_shared<std::condition_variable>();
  return signal;
}

constexpr std::uintptr_t kNotSet = 0;
constexpr std::uintptr_t kSet = 1;

// The threads woken inside the batch, now that their mutexes are released.
void signal_deferred_threads() {
  for (const auto& signal : deferred_signals) {
    signal->notify_one();
  }
  deferred_signals.clear();
}

void end_batch() {
  if (--batches_held != 0) {
    return;
  }
  if (!deferred_signals.empty()) {
    signal_deferred_threads();
  }
  if (handing_off || deferred_resumes.empty()) {
    return;
  }
  // A resumed coroutine, or a frame destroyed by a post, may take channel locks again and wake
  // more waiters; those are collected and handed off by this same loop, in order.
  handing_off = true;
  struct Done {
    ~Done() {
      deferred_resumes.clear();
      handing.clear();
      handing_off = false;
    }
  } done;
  while (!deferred_resumes.empty()) {
    std::swap(handing, deferred_resumes);
    hand_off(handing);
  }
}

}  // namespace

}  // namespace qv::async::detail

namespace qv::async {

WakeBatch::WakeBatch() { ++detail::batches_held; }

WakeBatch::~WakeBatch() { detail::end_batch(); }

DeferredWakeBatch::DeferredWakeBatch() {
  ++detail::batches_held;
  ++detail::deferring_batches_held;
}

DeferredWakeBatch::~DeferredWakeBatch() {
  --detail::deferring_batches_held;
  detail::end_batch();
}

}  // namespace qv::async

namespace qv::async::detail {

WakingLock::WakingLock(std::mutex& mutex) : lock_(mutex) { ++closing_locks_held; }

WakingLock::~WakingLock() {
  --closing_locks_held;
  lock_.unlock();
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
    hand_off_woken(resumer, waiter.context_, closing_locks_held == 0);
  } else if (waiter.thread_signal_) {
    if (batches_held > 0) {
      deferred_signals.push_back(waiter.thread_signal_);
    } else {
      waiter.thread_signal_->notify_one();
    }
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
    waiter.context_ = resumer->context();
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
  const std::shared_ptr<std::condition_variable>& signal = this_thread_signal();
  std::unique_lock lock(mutex);
  waiter.thread_signal_ = signal;
  signal->wait(lock, [&waiter] { return waiter.done_; });
  waiter.thread_signal_.reset();
}

bool park_thread_until(std::mutex& mutex, Waiter& waiter, std::chrono::steady_clock::time_point until) {
  const std::shared_ptr<std::condition_variable>& signal = this_thread_signal();
  std::unique_lock lock(mutex);
  waiter.thread_signal_ = signal;
  const bool woken = signal->wait_until(lock, until, [&waiter] { return waiter.done_; });
  waiter.thread_signal_.reset();
  if (!woken && waiter.linked()) {
    waiter.list()->erase(waiter);
  }
  return woken;
}

void OnceSignal::set() noexcept {
  const std::uintptr_t before = state_.exchange(kSet, std::memory_order_acq_rel);
  if (before != kNotSet && before != kSet) {
    hand_off_woken(reinterpret_cast<Resumer*>(before), context_, false);
  }
}

bool OnceSignal::is_set() const noexcept { return state_.load(std::memory_order_acquire) == kSet; }

asio::awaitable<void> OnceSignal::wait() {
  auto initiate = [this](auto handler) {
    using Handler = decltype(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto* resumer = new HandlerResumer<Handler>(std::move(handler));
    context_ = resumer->context();  // published by the exchange below
    const auto parked = reinterpret_cast<std::uintptr_t>(resumer);
    std::uintptr_t expected = kNotSet;
    if (!state_.compare_exchange_strong(expected, parked, std::memory_order_acq_rel, std::memory_order_acquire)) {
      resumer->resume({});  // set meanwhile
      return;
    }
    if (slot.is_connected()) {
      // The wake and the cancellation race for the parked coroutine; whoever takes it resumes it.
      slot.assign([this, parked](asio::cancellation_type type) {
        std::uintptr_t still_parked = parked;
        if (type != asio::cancellation_type::none &&
            state_.compare_exchange_strong(still_parked, kNotSet, std::memory_order_acq_rel)) {
          reinterpret_cast<Resumer*>(parked)->resume(asio::error::operation_aborted);
        }
      });
    }
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), asio::use_awaitable);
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
