// qv/voice_runtime/loudness.cpp - integrated loudness through libebur128.
#include "qv/voice_runtime/loudness.hpp"

#include <ebur128.h>
#include <fmt/format.h>

#include <memory>

namespace qv::voice_runtime {
namespace {

// Measures the integrated loudness of one mono signal in LUFS. integrated_loudness opens a meter,
// feeds it all the samples at once and reads the result, while the deleter frees the meter on
// every return path. ebur128_destroy wants the address of the pointer, hence the address of the
// parameter.
struct StateFree {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

voice_core::VoiceError meter_error(std::string_view what) {
  return voice_core::VoiceError(voice_core::Code::Synthesis, fmt::format("ebur128: {}", what));
}

std::string_view error_text(int code) {
  switch (code) {
    case EBUR128_ERROR_NOMEM: return "sin memoria";
    case EBUR128_ERROR_INVALID_MODE: return "modo inválido";
    case EBUR128_ERROR_INVALID_CHANNEL_INDEX: return "canal inválido";
    case EBUR128_ERROR_NO_CHANGE: return "sin cambios";
    default: return "error desconocido";
  }
}

}  // namespace

std::expected<double, voice_core::VoiceError> integrated_loudness(std::span<const float> samples,
                                                                  std::uint32_t sample_rate) {
  // libebur128 accepts 16 Hz .. 2.8224 MHz; anything else gives no state.
  std::unique_ptr<ebur128_state, StateFree> state(ebur128_init(1, sample_rate, EBUR128_MODE_I));
  if (!state) return std::unexpected(meter_error(fmt::format("frecuencia de muestreo no soportada: {}", sample_rate)));
  if (!samples.empty()) {
    // With a single channel one frame is one sample, so the span size is the frame count.
    if (const int added = ebur128_add_frames_float(state.get(), samples.data(), samples.size());
        added != EBUR128_SUCCESS) {
      return std::unexpected(meter_error(error_text(added)));
    }
  }
  double loudness = 0.0;
  // Silent or empty input is a success with minus infinity, because no block passes the gate.
  // Callers must test for a finite value before computing with it.
  if (const int measured = ebur128_loudness_global(state.get(), &loudness); measured != EBUR128_SUCCESS) {
    return std::unexpected(meter_error(error_text(measured)));
  }
  return loudness;
}

}  // namespace qv::voice_runtime
