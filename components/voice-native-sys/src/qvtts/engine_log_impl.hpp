// qv/voice_native_sys/qvtts/engine_log_impl.hpp - load failures of the engine and the sink that
// folds the tensor runtime's log into the engine's log channel.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qv/voice_native_sys/log.hpp"

namespace qv::voice_native_sys::qvtts {

// A failure while building a context; qvt_init catches it and reports its text.
class LoadFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises a LoadFailure with a printf-style message cut to 1023 characters.
[[noreturn]] void qvt_throw(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Turns log fragments into whole lines and folds runs of one repeated line into a count.
// A line completed by a fragment takes that fragment's level: 3 for the runtime's error level,
// 2 for its warning level, 1 for everything else.
// Lives on: any thread; every fragment is handled under the sink's own mutex, and lines are
// emitted while it is held.
class LogSink {
 public:
  using Emit = std::function<void(int level, const std::string& line)>;
  explicit LogSink(Emit emit) : emit_(std::move(emit)) {}

  void feed(LogLevel level, std::string_view fragment);

 private:
  void emit_line(int level, const std::string& line);

  Emit emit_;
  std::mutex mutex_;  // fragments arrive from every thread that logs
  std::string pending_;
  std::string previous_;
  int repeats_ = 0;
};

// Installs the process-wide sink as the runtime's log callback, once per process; it forwards
// lines to qvt_log as "[GGML] <line>".
void install_runtime_log_sink();

}  // namespace qv::voice_native_sys::qvtts
