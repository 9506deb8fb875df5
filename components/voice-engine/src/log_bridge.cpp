// qv/voice_engine/log_bridge.cpp - the engine's and the tensor runtime's log lines in the agent's log.
#include "qv/log/log.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_native_sys/log.hpp"
#include "qv/voice_native_sys/qvtts.h"

#include <mutex>
#include <string>
#include <string_view>

namespace qv::voice_engine {
namespace {

// Routes log lines from two native libraries into the agent's log under one target. Each library's
// callback passes its level to a bridge that maps it to an agent level, and both bridges end in
// forward, which cleans the text and writes it.
constexpr log::Target kNativeLog{"voice_native"};

void forward(log::Level level, const char* text) {
  if (text == nullptr) return;
  // Native text may not be valid UTF-8, so it is converted before it becomes a log field. Trailing
  // line breaks and blanks are then cut, and a line with nothing left is dropped.
  std::string line = text::to_utf8_lossy(text);
  while (!line.empty() && (line.back() == ' ' || (line.back() >= '\t' && line.back() <= '\r'))) line.pop_back();
  if (line.empty()) return;
  const log::Field fields[] = {{"message", line}};
  log::write(level, kNativeLog.name, "voice.native.line", fields);
}

void runtime_callback(voice_native_sys::LogLevel level, const char* text, void* /*user_data*/) {
  runtime_log_bridge(static_cast<int>(level), text);
}

void engine_callback(qvt_log_level level, const char* text, void* /*user_data*/) { qvtts_log_bridge(level, text); }

}  // namespace

void runtime_log_bridge(int level, const char* text) {
  switch (level) {
    case 4:
      return forward(log::Level::Error, text);
    case 3:
      return forward(log::Level::Warn, text);
    case 2:
      return forward(log::Level::Debug, text);
    // Unlisted levels still get logged, at the lowest severity used here.
    default:
      return forward(log::Level::Trace, text);
  }
}

void qvtts_log_bridge(int level, const char* text) {
  switch (level) {
    case QVT_LOG_ERROR:
      return forward(log::Level::Error, text);
    case QVT_LOG_WARN:
      return forward(log::Level::Warn, text);
    // Native info lines are lowered to Debug in the agent's log.
    case QVT_LOG_INFO:
      return forward(log::Level::Debug, text);
    default:
      return forward(log::Level::Trace, text);
  }
}

void install_log_bridges() {
  static std::once_flag once;
  // Repeated or concurrent calls register the callbacks just once per process.
  std::call_once(once, [] {
    voice_native_sys::log_set(&runtime_callback, nullptr);
    qvt_log_set(&engine_callback, nullptr);
  });
}

}  // namespace qv::voice_engine
