// qv/voice_dsp/sample_sink.hpp - where the filters hand their output blocks.
//
// Lives on: the caller's thread; a block is valid only during the call.
#pragma once

#include <functional>
#include <span>

namespace qv::voice_dsp {

using SampleSink = std::function<void(std::span<const float> block)>;

}  // namespace qv::voice_dsp
