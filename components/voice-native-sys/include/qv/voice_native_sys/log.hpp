// qv/voice_native_sys/log.hpp - the tensor runtime's log channel.
//
// The runtime never prints. It hands each message to the process-wide callback installed here:
// one whole line, ending in '\n', valid only during the call. Without a callback messages are
// dropped. The callback is called on whatever thread logs (graph building, allocation, compute)
// and must therefore be thread-safe.
// Lives on: any thread. `log_set` stores the user pointer first and then publishes the callback
// (release); logging loads the callback (acquire) and then the user pointer.
#pragma once

namespace qv::voice_native_sys {

enum class LogLevel : int { Debug = 1, Info = 2, Warn = 3, Error = 4 };

using LogCallback = void (*)(LogLevel level, const char* text, void* user_data);

// Installs the callback (null drops every message from now on).
void log_set(LogCallback callback, void* user_data);

}  // namespace qv::voice_native_sys
