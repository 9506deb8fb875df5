// qv/voice_native_sys/qvtts.hpp - C++ companion of the engine's C interface: owning handles
// and return codes as std::expected.
//
// Only the engine wrapper includes this; the layers above it see neither header.
// Lives on: the caller's thread (plain functions and owning pointers).
// Errors: qv::voice_native_sys::Error (EngineInit, EngineInvalidArgument, EngineCompute,
// EngineNoMemory, EngineCancelled) whose detail is the engine's last-error text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "qv/voice_native_sys/error.hpp"
#include "qv/voice_native_sys/qvtts.h"

namespace qv::voice_native_sys {

struct QvtContextDeleter {
  void operator()(qvt_context* ctx) const noexcept { qvt_free(ctx); }
};
using QvtContextPtr = std::unique_ptr<qvt_context, QvtContextDeleter>;

// qvt_init; on failure an EngineInit error carrying qvt_last_error().
[[nodiscard]] std::expected<QvtContextPtr, Error> qvt_open(const qvt_init_params& params);

// A return code of the engine as a value: 0 is success, every negative code its own Error
// carrying the calling thread's qvt_last_error().
[[nodiscard]] std::expected<void, Error> qvt_check(std::int32_t code);

// The largest voice state file the context's model can read back: a voice cloned from 30 s of
// reference audio, header included. 0 for a null context.
[[nodiscard]] std::uint64_t qvt_max_voice_state_bytes(const qvt_context* ctx);

}  // namespace qv::voice_native_sys
