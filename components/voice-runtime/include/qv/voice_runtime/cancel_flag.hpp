// qv/voice_runtime/cancel_flag.hpp - the shared cancel flag of one utterance or action request.
//
// Copies share one flag: whoever holds a copy may set it, the synthesis and playback loops test
// it between blocks. It is never cleared. Two flags compare equal when they are the same flag.
// Lives on: any thread.
#pragma once

#include <atomic>
#include <memory>

namespace qv::voice_runtime {

class CancelFlag {
 public:
  CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { flag_->store(true, std::memory_order_release); }
  [[nodiscard]] bool cancelled() const { return flag_->load(std::memory_order_acquire); }

  friend bool operator==(const CancelFlag& a, const CancelFlag& b) { return a.flag_ == b.flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// The reader's name for the same flag.
using CancelToken = CancelFlag;

}  // namespace qv::voice_runtime
