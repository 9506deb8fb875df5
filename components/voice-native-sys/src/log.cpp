// qv/voice_native_sys/log.cpp - the process-wide log callback.
//
// The callback is the one process-wide setting of the runtime: the engine's log channel is
// process-wide, and the runtime's lines join it.
#include "qv/voice_native_sys/log.hpp"

#include <atomic>

#include "log_impl.hpp"

namespace qv::voice_native_sys {
namespace {

struct LogSlot {
  std::atomic<LogCallback> callback{nullptr};
  std::atomic<void*> user{nullptr};
};

LogSlot& slot() {
  static LogSlot s;
  return s;
}

}  // namespace

void log_set(LogCallback callback, void* user_data) {
  slot().user.store(user_data, std::memory_order_relaxed);
  slot().callback.store(callback, std::memory_order_release);
}

LogCallback log_callback(void** user_data) {
  const LogCallback cb = slot().callback.load(std::memory_order_acquire);
  *user_data = slot().user.load(std::memory_order_relaxed);
  return cb;
}

}  // namespace qv::voice_native_sys
