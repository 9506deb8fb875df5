// qv/shell/main_queue.cpp - posting to and draining the main thread's queue.
#include "main_queue.hpp"

#include <utility>

namespace qv::shell {

MainQueue::MainQueue() : main_thread_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() { close(); }

void MainQueue::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

bool MainQueue::post(Task task) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    if (tasks_.empty()) {
      wake = wake_;
    }
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
  if (wake) {
    wake();
  }
  return true;
}

void MainQueue::drain() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || closed_) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainQueue::run_until_stopped() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopped_ || closed_ || !tasks_.empty(); });
      if (stopped_ || closed_) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

void MainQueue::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
    wake_ = nullptr;
  }
  ready_.notify_all();
  // Destroyed outside the lock: a task's captures may post (and be refused) on the way out.
}

}  // namespace qv::shell
