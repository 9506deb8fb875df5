// qv/voice_native_sys/qvtts/cpp_api.cpp - the engine's C results as C++ values.
#include "error_impl.hpp"
#include "qv/voice_native_sys/qvtts.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys {

// Turns the C engine's handle and status codes into C++ results, with qvt_last_error as the text
// of each failure. That text is kept per thread, so a code must be checked on the thread that got
// it, before a later failure there replaces the text.
std::expected<QvtContextPtr, Error> qvt_open(const qvt_init_params& params) {
  QvtContextPtr ctx(qvt_init(&params));
  if (!ctx) return std::unexpected(make_error(Code::EngineInit, qvt_last_error()));
  return ctx;
}

std::expected<void, Error> qvt_check(std::int32_t code) {
  switch (code) {
    case QVT_OK:
      return {};
    case QVT_ERR_INVALID_ARGUMENT:
      return std::unexpected(make_error(Code::EngineInvalidArgument, qvt_last_error()));
    case QVT_ERR_NO_MEMORY:
      return std::unexpected(make_error(Code::EngineNoMemory, qvt_last_error()));
    case QVT_ERR_CANCELLED:
      return std::unexpected(make_error(Code::EngineCancelled, qvt_last_error()));
    // Codes without a case of their own count as compute failures.
    default:
      return std::unexpected(make_error(Code::EngineCompute, qvt_last_error()));
  }
}

std::uint64_t qvt_max_voice_state_bytes(const qvt_context* ctx) {
  // A null context gives 0 instead of being dereferenced.
  return ctx == nullptr ? 0 : qvtts::max_voice_state_bytes(ctx->hparams);
}

}  // namespace qv::voice_native_sys
