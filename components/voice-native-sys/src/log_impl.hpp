// qv/voice_native_sys/log_impl.hpp - formatting into the runtime's log channel.
//
// Internal: messages are formatted only when a callback is installed.
#pragma once

#include <fmt/format.h>

#include <string>
#include <utility>

#include "qv/voice_native_sys/log.hpp"

namespace qv::voice_native_sys {

// The installed callback (null when none) and its user pointer.
LogCallback log_callback(void** user_data);

template <class... Args>
void log_message(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  void* user = nullptr;
  const LogCallback cb = log_callback(&user);
  if (cb == nullptr) return;
  std::string line = fmt::format(format, std::forward<Args>(args)...);
  line.push_back('\n');
  cb(level, line.c_str(), user);
}

}  // namespace qv::voice_native_sys
