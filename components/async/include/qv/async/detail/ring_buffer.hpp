// qv/async/detail/ring_buffer.hpp - the FIFO that holds a queue's buffered values.
//
// One array used as a ring: pushing and popping move values in and out without allocating once
// the ring has grown to what the queue holds at its fullest (a deque allocates a block every few
// values of a large type). It grows by doubling up to the queue's capacity and gives its array back
// when it empties after holding more than `kKeptSlots` values, so a burst does not pin memory.
//
// Lives on: the thread holding the owning queue's mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace qv::async::detail {

template <class T>
class RingBuffer {
 public:
  static constexpr std::size_t kFirstSlots = 16;
  static constexpr std::size_t kKeptSlots = 1024;

  // A ring that never holds more than `limit` values (at least 1).
  explicit RingBuffer(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;
  ~RingBuffer() {
    while (size_ > 0) {
      pop_front();
    }
    release();
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] T& front() { return slots_[head_]; }

  // The caller keeps size() below the limit given at construction.
  void push_back(T&& value) {
    if (size_ == slots_count_) {
      grow();
    }
    std::construct_at(slots_ + slot(size_), std::move(value));
    ++size_;
  }

  void pop_front() {
    std::destroy_at(slots_ + head_);
    head_ = slot(1);
    --size_;
    if (size_ == 0) {
      head_ = 0;
      if (slots_count_ > kKeptSlots) {
        release();
      }
    }
  }

 private:
  [[nodiscard]] std::size_t slot(std::size_t offset) const {
    const std::size_t index = head_ + offset;
    return index >= slots_count_ ? index - slots_count_ : index;
  }

  // Moves the values into a larger array (copies them when a move may throw and a copy is possible,
  // so a failure leaves the ring as it was).
  void grow() {
    const std::size_t count = std::min(slots_count_ == 0 ? kFirstSlots : slots_count_ * 2, limit_);
    T* const grown = std::allocator<T>().allocate(count);
    std::size_t made = 0;
    try {
      for (; made < size_; ++made) {
        std::construct_at(grown + made, std::move_if_noexcept(slots_[slot(made)]));
      }
    } catch (...) {
      std::destroy(grown, grown + made);
      std::allocator<T>().deallocate(grown, count);
      throw;
    }
    for (std::size_t i = 0; i < size_; ++i) {
      std::destroy_at(slots_ + slot(i));
    }
    if (slots_ != nullptr) {
      std::allocator<T>().deallocate(slots_, slots_count_);
    }
    slots_ = grown;
    slots_count_ = count;
    head_ = 0;
  }

  void release() {
    if (slots_ != nullptr) {
      std::allocator<T>().deallocate(slots_, slots_count_);
    }
    slots_ = nullptr;
    slots_count_ = 0;
    head_ = 0;
  }

  const std::size_t limit_;
  T* slots_ = nullptr;
  std::size_t slots_count_ = 0;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace qv::async::detail
