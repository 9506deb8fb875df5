// qv/log/line_queue.hpp - the bounded queue between emitting threads and the log writer thread.
//
// `try_push` never waits for the writer: a line that finds the queue full (or closed) is refused
// at once. The writer takes every waiting line in one step, so the lock is held only for a push or
// a swap of two vectors.
//
// Lives on: any thread pushes; one writer thread takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qv::log::detail {

struct QueuedLine {
  std::int64_t ts_unix_ms;  // when the event was emitted; picks the day's file
  std::string text;
};

class LineQueue {
 public:
  explicit LineQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when `capacity` lines are waiting or the queue is closed; the line is then dropped.
  [[nodiscard]] bool try_push(QueuedLine&& line);

  // Waits until lines wait or the queue is closed, then moves every waiting line into `out`
  // (cleared first). False once the queue is closed and empty.
  [[nodiscard]] bool take_all(std::vector<QueuedLine>& out);

  // Refuses further lines; lines already waiting are still taken.
  void close();

 private:
  const std::size_t capacity_;
  std::mutex mutex_;  // guards the three fields below, held for one push or one swap
  std::condition_variable ready_;
  std::vector<QueuedLine> lines_;
  bool closed_ = false;
  bool writer_waiting_ = false;
};

}  // namespace qv::log::detail
