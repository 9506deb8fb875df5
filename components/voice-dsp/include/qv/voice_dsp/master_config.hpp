// qv/voice_dsp/master_config.hpp - the mastering settings of a reader preset.
//
// Five stages in a fixed order: 80 Hz high-pass, de-esser, compressor, make-up gain (decibels,
// used within -20..20) and a look-ahead peak limiter. JSON keys follow the declaration order.
// Lives on: any thread (plain value).
#pragma once

#include "qv/json/shape.hpp"

#include <type_traits>

namespace qv::voice_dsp {

struct MasterConfig {
  bool highpass = false;
  bool deesser = false;
  bool compressor = false;
  float gain_db = 0.0F;
  bool limiter = false;

  friend bool operator==(const MasterConfig&, const MasterConfig&) = default;
};

constexpr auto json_shape(std::type_identity<MasterConfig>) {
  using json::field;
  using M = MasterConfig;
  return json::record<M>("MasterConfig", field("highpass", &M::highpass), field("deesser", &M::deesser),
                         field("compressor", &M::compressor), field("gain_db", &M::gain_db),
                         field("limiter", &M::limiter));
}

}  // namespace qv::voice_dsp
