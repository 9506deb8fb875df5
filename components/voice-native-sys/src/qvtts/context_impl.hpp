// qv/voice_native_sys/qvtts/context_impl.hpp - what a qvt_context owns.
//
// Members are declared in the order they are built; qvt_free releases them in the documented
// order and tolerates members that were never built, so a half-built context is released by the
// same routine.
// Lives on: the caller's thread; the long calls hold `mutex`.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "qv/voice_native_sys/allocator.hpp"
#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qvtts/codec_state_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts/model_file_impl.hpp"
#include "qvtts/tokenizer_impl.hpp"
#include "qvtts/weights_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// The two options every transformer graph receives.
struct LayerOptions {
  bool flash_attn = false;  // on only for a non-CPU device; this runtime has none
  bool fp16_clamp = false;
};
static_assert(sizeof(LayerOptions) == 2);

// Graph arenas and allocators, paired by use.
enum GraphSlot : std::size_t { kPrefillGraph = 0, kStepGraph = 1, kDecodeGraph = 2, kEncodeGraph = 3 };
inline constexpr std::size_t kGraphSlots = 4;
inline constexpr std::size_t kGraphNodes = 16384;

// Points where a test can watch or steer a synthesis run; all empty in normal use.
struct EngineHooks {
  KvBufferAllocator kv_allocator;                    // places the KV cache (the backend's own when empty)
  std::function<void(std::size_t chunk)> on_prefill;  // before each chunk's prefill
  std::function<void()> on_frame_step;                // after each successful frame step
};

// Half the processors, rounded down, and 1 for one processor or none.
[[nodiscard]] int default_thread_count(std::size_t processors);

}  // namespace qv::voice_native_sys::qvtts

struct qvt_context {
  std::unique_ptr<qv::voice_native_sys::Backend> backend;
  qv::voice_native_sys::qvtts::Hparams hparams;
  qv::voice_native_sys::qvtts::LayerOptions options;
  qv::voice_native_sys::qvtts::ModelWeights weights;
  qv::voice_native_sys::qvtts::Vocabulary vocab;
  qv::voice_native_sys::qvtts::KvCache kv;
  qv::voice_native_sys::qvtts::CodecState codec;
  std::array<std::unique_ptr<qv::voice_native_sys::GraphAllocator>, qv::voice_native_sys::qvtts::kGraphSlots>
      allocators;
  std::array<std::unique_ptr<qv::voice_native_sys::Context>, qv::voice_native_sys::qvtts::kGraphSlots> arenas;
  std::vector<float> bos_before_voice;
  qv::voice_native_sys::qvtts::TokenizerWarnings tokenizer_warnings;
  qv::voice_native_sys::qvtts::EngineHooks hooks;
  std::mutex mutex;  // held for the whole of voice cloning and synthesis
};
