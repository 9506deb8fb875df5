// qv/log/line_queue.cpp - bounded queue of formatted lines.
#include "line_queue.hpp"

#include <utility>

namespace qv::log::detail {

bool LineQueue::try_push(QueuedLine&& line) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || lines_.size() >= capacity_) return false;
    lines_.push_back(std::move(line));
    wake = std::exchange(writer_waiting_, false);
  }
  // Only a sleeping writer needs a wake-up, so a busy writer costs emitters no system call.
  if (wake) ready_.notify_one();
  return true;
}

bool LineQueue::take_all(std::vector<QueuedLine>& out) {
  out.clear();
  std::unique_lock lock(mutex_);
  while (lines_.empty() && !closed_) {
    writer_waiting_ = true;
    ready_.wait(lock);
  }
  writer_waiting_ = false;
  if (lines_.empty()) return false;
  out.swap(lines_);
  return true;
}

void LineQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace qv::log::detail
