// qv/shell/main_queue.hpp - the queue of work for the shell's main thread.
//
// Any thread posts a task; the main thread runs the tasks in the order they were posted, either
// from its own waiting loop (`run_until_stopped`, the headless shell) or whenever the desktop's
// loop calls `drain` (GTK, woken through the wake callback). `close` drops the tasks still queued
// and refuses later ones, so a task that holds a promise breaks it instead of waiting forever.
// `call` runs a function on the main thread and waits for its answer.
//
// Lives on: created on the main thread (which it remembers); `post`, `call` and `stop` from any
// thread, `drain` and `run_until_stopped` on the main thread only.
// Errors: `call` gives Code::Stopped when the task was dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "qv/shell/error.hpp"

namespace qv::shell {

class MainQueue {
 public:
  using Task = std::move_only_function<void()>;

  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Called on the posting thread, outside the lock, when a task lands in an empty queue.
  void set_wake(std::function<void()> wake);

  // False (the task is destroyed) once the queue is closed.
  bool post(Task task);
  // Runs the tasks queued so far, including those they post.
  void drain();
  // Runs tasks as they come until `stop`.
  void run_until_stopped();
  void stop();
  void close();

  [[nodiscard]] bool on_main_thread() const noexcept { return std::this_thread::get_id() == main_thread_; }

  // Runs `fn` on the main thread (at once when called there) and gives its answer.
  template <class T>
  [[nodiscard]] std::expected<T, Error> call(std::move_only_function<std::expected<T, Error>()> fn) {
    if (on_main_thread()) {
      return fn();
    }
    std::promise<std::expected<T, Error>> promise;
    std::future<std::expected<T, Error>> answer = promise.get_future();
    post([promise = std::move(promise), fn = std::move(fn)]() mutable { promise.set_value(fn()); });
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return std::unexpected(Error{Code::Stopped, {}});
    }
  }

 private:
  const std::thread::id main_thread_;
  std::mutex mutex_;  // guards the fields below; held only to move tasks in and out
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  std::function<void()> wake_;
  bool stopped_ = false;
  bool closed_ = false;
};

}  // namespace qv::shell
