// qv/async/sequence_checker.hpp - debug check that an object stays on the sequence it lives on.
//
// A class whose header says "Lives on: X" keeps a `SequenceChecker` member and starts its methods
// with `QV_CHECK_SEQUENCE(checker_);`. By default the checker binds to the first thread that
// checks it; an object that lives on a strand passes the strand's test instead, e.g.
// `SequenceChecker([strand] { return strand.running_in_this_thread(); })`. `detach()` lets the
// object move to a new owner, which binds on its next check. In release builds (NDEBUG) the
// checker is empty and the macro does nothing.
//
// Lives on: the sequence it checks (`detach` and the check itself are not thread-safe against each
// other, which is the point).
#pragma once

#include <cassert>
#include <functional>
#include <thread>
#include <utility>

namespace qv::async {

#ifndef NDEBUG

class SequenceChecker {
 public:
  static constexpr bool kEnabled = true;

  SequenceChecker() = default;
  explicit SequenceChecker(std::function<bool()> on_sequence) : on_sequence_(std::move(on_sequence)) {}

  // True on the sequence the object lives on; the first call binds a thread-bound checker.
  [[nodiscard]] bool on_valid_sequence() const;
  void detach();

 private:
  std::function<bool()> on_sequence_;
  mutable std::thread::id thread_;
};

#define QV_CHECK_SEQUENCE(checker) assert((checker).on_valid_sequence())

#else

class SequenceChecker {
 public:
  static constexpr bool kEnabled = false;

  SequenceChecker() = default;
  template <class Fn>
  explicit SequenceChecker(Fn&&) {}

  [[nodiscard]] bool on_valid_sequence() const { return true; }
  void detach() {}
};

#define QV_CHECK_SEQUENCE(checker) static_cast<void>(0)

#endif

}  // namespace qv::async
