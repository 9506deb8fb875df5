// qv/tiktok_decoder/small_list.hpp - a repeated field's items, the first few held in place.
//
// `SmallList<T, N>` keeps up to N items inside itself and moves them all to the heap only when a
// message repeats the field more often, so reading a user's picture URLs or badges does not
// allocate. For trivially copyable items (views into the frame and plain numbers).
//
// Lives on: whatever owns it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace qv::tiktok_decoder {

template <class T, std::size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain values");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  [[nodiscard]] std::size_t size() const noexcept { return spilled_ ? heap_.size() : size_; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] std::size_t capacity() const noexcept { return spilled_ ? heap_.capacity() : N; }

  [[nodiscard]] T* begin() noexcept { return spilled_ ? heap_.data() : items_.data(); }
  [[nodiscard]] T* end() noexcept { return begin() + size(); }
  [[nodiscard]] const T* begin() const noexcept { return spilled_ ? heap_.data() : items_.data(); }
  [[nodiscard]] const T* end() const noexcept { return begin() + size(); }
  [[nodiscard]] T& operator[](std::size_t index) noexcept { return begin()[index]; }
  [[nodiscard]] const T& operator[](std::size_t index) const noexcept { return begin()[index]; }

  void reserve(std::size_t count) {
    if (count <= capacity()) return;
    spill();
    heap_.reserve(count);
  }

  void push_back(const T& item) { emplace_back() = item; }

  T& emplace_back() {
    if (!spilled_ && size_ < N) return items_[size_++] = T{};
    spill();
    return heap_.emplace_back();
  }

  friend bool operator==(const SmallList& a, const SmallList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(const SmallList& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void spill() {
    if (spilled_) return;
    heap_.assign(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(size_));
    spilled_ = true;
  }

  std::array<T, N> items_{};
  std::size_t size_ = 0;  // items in place, until spilled
  bool spilled_ = false;
  std::vector<T> heap_;
};

}  // namespace qv::tiktok_decoder
