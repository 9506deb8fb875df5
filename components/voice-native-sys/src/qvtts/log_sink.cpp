// qv/voice_native_sys/qvtts/log_sink.cpp - the runtime's log fragments as engine log lines.
#include <mutex>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/engine_log_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Carries the tensor runtime's log into qvt_log through one process-wide sink. Fragments are
// collected until a newline completes a line, and repeats of a line are counted instead of
// printed.
int engine_level(LogLevel level) {
  if (level == LogLevel::Error) return QVT_LOG_ERROR;
  if (level == LogLevel::Warn) return QVT_LOG_WARN;
  return QVT_LOG_INFO;
}

LogSink& process_sink() {
  static LogSink sink([](int level, const std::string& line) { qvt_log(level, "%s", line.c_str()); });
  return sink;
}

void runtime_callback(LogLevel level, const char* text, void* /*user_data*/) { process_sink().feed(level, text); }

}  // namespace

void LogSink::feed(LogLevel level, std::string_view fragment) {
  // Held while lines are emitted, so a log callback must not make the runtime log on the same
  // thread.
  const std::lock_guard lock(mutex_);
  pending_.append(fragment);
  for (std::size_t newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n')) {
    const std::string line = pending_.substr(0, newline);
    pending_.erase(0, newline + 1);
    emit_line(engine_level(level), line);
  }
}

void LogSink::emit_line(int level, const std::string& line) {
  // For three equal lines the first is printed and the count reaches 3; the next different line
  // then brings out the summary. A count of 0 means no line has come yet, so an empty first line
  // is not mistaken for a repeat.
  if (repeats_ >= 1 && line == previous_) {
    ++repeats_;
    return;
  }
  if (repeats_ >= 2) {
    emit_(QVT_LOG_INFO, "[Dedup] Previous line repeated " + std::to_string(repeats_) + " times total");
  }
  emit_(level, "[GGML] " + line);
  previous_ = line;
  repeats_ = 1;
}

void install_runtime_log_sink() {
  static std::once_flag once;
  std::call_once(once, [] { log_set(&runtime_callback, nullptr); });
}

}  // namespace qv::voice_native_sys::qvtts
