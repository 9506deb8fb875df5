// qv/voice_native_sys/status.hpp - outcome of tensor-runtime calls (allocation, transfer, compute).
//
// The runtime reports failure as a value of this enum; the reason goes to the log callback
// (log.hpp). Values are only ever appended.
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::voice_native_sys {

enum class Status : std::int32_t {
  Success = 0,
  Failed = 1,           // a kernel rejected its input (for example a row index out of range)
  AllocFailed = 2,      // the OS refused memory
  InvalidArgument = 3,  // a tensor without data, an out-of-range transfer, an unknown device
  InvalidGraph = 4,     // the graph or one of its tensors failed to build
};

// "SUCCESS", "FAILED", "ALLOC_FAILED", "INVALID_ARGUMENT", "INVALID_GRAPH".
[[nodiscard]] std::string_view status_name(Status status);

}  // namespace qv::voice_native_sys
