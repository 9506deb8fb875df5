// qv/async/sequence_checker.cpp - the debug-build sequence check.
#include "qv/async/sequence_checker.hpp"

#ifndef NDEBUG

namespace qv::async {

// Binds to the first thread that asks, unless a supplied test decides instead; detach() clears the
// binding, so the next thread to ask becomes the owner.
bool SequenceChecker::on_valid_sequence() const {
  if (on_sequence_) {
    return on_sequence_();
  }
  const std::thread::id current = std::this_thread::get_id();
  if (thread_ == std::thread::id()) {
    thread_ = current;
  }
  return thread_ == current;
}

void SequenceChecker::detach() {
  if (!on_sequence_) {
    thread_ = std::thread::id();
  }
}

}  // namespace qv::async

#endif
