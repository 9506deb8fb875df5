// qv/voice_runtime/guarded.hpp - a value behind a mutex that remembers an operation that failed.
//
// C++ mutexes are never poisoned, so a lock alone cannot tell that an earlier holder left the
// value half-changed. `Guarded` marks itself broken when an exception leaves `with` while the
// lock is held; every later `with` then refuses to run (std::nullopt-like `Broken`) and `copy`
// gives nothing, so store operations fail with their fixed texts and plain reads see defaults.
// Lives on: any thread (the mutex guards only the short copy or swap of each call).
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::voice_runtime {

// The lock of a Guarded was broken by an earlier failed holder.
struct Broken {};

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `fn(T&)` under the lock. An exception from `fn` marks the value broken and goes on.
  template <class F>
  [[nodiscard]] auto with(F&& fn) -> std::expected<std::invoke_result_t<F, T&>, Broken> {
    using R = std::invoke_result_t<F, T&>;
    std::lock_guard lock(mutex_);
    if (broken_) return std::unexpected(Broken{});
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(fn)(value_);
        return {};
      } else {
        return std::forward<F>(fn)(value_);
      }
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

  // A copy of the value; none once broken.
  [[nodiscard]] std::optional<T> copy() const {
    std::lock_guard lock(mutex_);
    if (broken_) return std::nullopt;
    return value_;
  }

  // Replaces the value; false once broken.
  bool replace(T value) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    value_ = std::move(value);
    return true;
  }

  [[nodiscard]] bool broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
  }

 private:
  mutable std::mutex mutex_;
  bool broken_ = false;
  T value_{};
};

}  // namespace qv::voice_runtime
