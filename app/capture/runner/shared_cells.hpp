// capture/runner/shared_cells.hpp - the two things a capture session shares with the rest of the agent.
//
// `StatusCell` holds the session's latest status snapshot for the capture service to read at any
// time; `MethodNames` collects every DevTools method the session's Chrome connections used.
//
// Lives on: any thread; each is a short lock around a whole-value swap or a set insert.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

class StatusCell {
 public:
  explicit StatusCell(tiktok_capture::CaptureStatus initial = {}) : status_(std::move(initial)) {}

  [[nodiscard]] tiktok_capture::CaptureStatus get() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void set(tiktok_capture::CaptureStatus status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
  }

 private:
  mutable std::mutex mutex_;
  tiktok_capture::CaptureStatus status_;
};

class MethodNames {
 public:
  void add(const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    names_.insert(names.begin(), names.end());
  }
  // In ascending byte order.
  [[nodiscard]] std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return {names_.begin(), names_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> names_;
};

}  // namespace qv::app::capture
