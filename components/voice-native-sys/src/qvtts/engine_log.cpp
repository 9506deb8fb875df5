// qv/voice_native_sys/qvtts/engine_log.cpp - the engine's version text, per-thread last error,
// log channel and load failures.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/engine_log_impl.hpp"

namespace {

// Holds the engine's error text and routes its log lines. Each thread has its own error string,
// while one process-wide slot holds the log callback. qvt_log formats a line and passes it to
// deliver, which calls the callback or falls back to stderr when none is set.
std::string& last_error_text() {
  thread_local std::string text;
  return text;
}

struct LogSlot {
  std::atomic<qvt_log_callback> callback{nullptr};
  std::atomic<void*> user{nullptr};
};

LogSlot& log_slot() {
  static LogSlot slot;
  return slot;
}

void deliver(qvt_log_level level, const char* text) {
  // Pairs with the release store in qvt_log_set: a thread that sees a new callback also sees the
  // user pointer stored before it.
  const qvt_log_callback cb = log_slot().callback.load(std::memory_order_acquire);
  void* user = log_slot().user.load(std::memory_order_relaxed);
  if (cb != nullptr) {
    cb(level, text, user);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace

extern "C" {

const char* qvt_version(void) { return "a652f0c (2026-10-12)"; }

// The pointer refers to this thread's string and can go stale once the thread sets another error.
const char* qvt_last_error(void) { return last_error_text().c_str(); }

void qvt_set_error(const char* format, ...) {
  std::string& text = last_error_text();
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    text = "qvt_set_error: vsnprintf failed";
    return;
  }
  text.resize(static_cast<std::size_t>(length));
  // The extra byte is the string's own terminator: 5 characters need a size of 6.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
}

void qvt_log_set(qvt_log_callback callback, void* user_data) {
  log_slot().user.store(user_data, std::memory_order_relaxed);
  log_slot().callback.store(callback, std::memory_order_release);
}

void qvt_log(qvt_log_level level, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // Up to 511 characters fit beside the terminator; a line of 512 or more is formatted again on
  // the heap.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(again);
    deliver(level, buffer);
    return;
  }
  std::string line(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  deliver(level, line.c_str());
}

}  // extern "C"

namespace qv::voice_native_sys::qvtts {

void qvt_throw(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  throw LoadFailure(buffer);
}

}  // namespace qv::voice_native_sys::qvtts
