// qv/voice_native_sys/qvtts/voice_audio.cpp - a voice cloned from reference audio: resampled to
// the model's rate, encoded into prompt frames and read by LatentLM into its cache.
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts/resample_impl.hpp"
#include "qvtts/voice_encoder_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

using Clock = std::chrono::steady_clock;

// Makes a voice from raw samples by running them through the model once and saving the resulting
// attention cache. The samples are brought to the model's rate, padded to whole frames, encoded
// into prompt rows and prefilled into the context's KV cache; the used rows of each layer are then
// copied into the voice. The exported function checks the arguments first and reports failure as a
// null pointer.
double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

qvt_voice* clone_voice(qvt_context& c, const float* samples, std::int32_t count, std::int32_t rate) {
  // Held to the end, because encoding uses the context's arena and the prompt passes through its
  // KV cache; other work in between could overwrite the rows before they are copied out.
  const std::lock_guard lock(c.mutex);
  const auto started = Clock::now();
  const Hparams& hp = c.hparams;
  std::vector<float> audio;
  if (static_cast<std::uint32_t>(rate) == hp.sample_rate) {
    audio.assign(samples, samples + count);
  } else {
    auto resampled = resample_reference_audio(samples, count, rate, static_cast<std::int32_t>(hp.sample_rate));
    if (!resampled) {
      qvt_set_error("qvt_voice_from_audio: resample failed");
      return nullptr;
    }
    audio = std::move(*resampled);
  }
  const auto frame = static_cast<std::size_t>(hp.samples_per_frame);
  // Rounds up to a whole number of frames and fills with silence. With 1920 samples per frame,
  // 4000 samples give (4000 + 1919) / 1920 = 3 frames, or 5760 samples; an exact multiple stays as
  // it is.
  audio.resize((audio.size() + frame - 1) / frame * frame, 0.0f);
  std::vector<float> encoded;
  if (!encode_reference_audio(c, audio, encoded)) return nullptr;
  const std::size_t dim = hp.flow_dim;
  std::vector<float> prompt;
  // The optional start rows go in front of the encoded audio and are counted in rows, so n_frames
  // can exceed the number of audio frames.
  if (hp.bos_before_voice) prompt = c.bos_before_voice;
  prompt.insert(prompt.end(), encoded.begin(), encoded.end());
  const auto rows = static_cast<std::int32_t>(prompt.size() / dim);
  const auto encoded_at = Clock::now();
  // Must come before prefill, which needs room in the cache for all prompt rows.
  if (!ensure_kv_capacity(c.kv, hp, *c.backend, rows, c.hooks.kv_allocator)) {
    qvt_set_error("qvt_voice_from_audio: KV cache allocation failed");
    return nullptr;
  }
  if (!prefill(c, prompt.data(), nullptr, rows, 0, nullptr)) return nullptr;
  // The smart pointer frees the half-filled voice on an early return or an exception; release at
  // the end passes ownership to the caller.
  auto voice = std::make_unique<qvt_voice>();
  voice->n_layers = static_cast<std::int32_t>(hp.flow_n_layers);
  voice->dim = static_cast<std::int32_t>(dim);
  voice->n_frames = rows;
  voice->n_heads = static_cast<std::int32_t>(hp.flow_n_heads);
  // Layers lie one after another in a flat array. With 100 rows and dim 1024, a layer takes 102400
  // floats and layer 2 starts at 204800. Only this many values are read from each cache tensor,
  // whatever its capacity.
  const std::size_t layer_values = static_cast<std::size_t>(rows) * dim;
  voice->keys.resize(layer_values * hp.flow_n_layers);
  voice->values.resize(layer_values * hp.flow_n_layers);
  for (std::size_t l = 0; l < hp.flow_n_layers; ++l) {
    const std::size_t bytes = layer_values * sizeof(float);
    if (c.backend->tensor_get(*c.kv.keys[l], voice->keys.data() + l * layer_values, 0, bytes) != Status::Success ||
        c.backend->tensor_get(*c.kv.values[l], voice->values.data() + l * layer_values, 0, bytes) != Status::Success) {
      qvt_set_error("%s: graph compute failed on %s", "prefill", std::string(c.backend->name()).c_str());
      return nullptr;
    }
  }
  const auto done = Clock::now();
  qvt_log(QVT_LOG_INFO, "[Voice] %.2f s of audio -> %d prompt frames (encode %.0f ms, prefill %.0f ms)",
          static_cast<double>(count) / static_cast<double>(rate), rows, ms_between(started, encoded_at),
          ms_between(encoded_at, done));
  return voice.release();
}

}  // namespace
}  // namespace qv::voice_native_sys::qvtts

extern "C" qvt_voice* qvt_voice_from_audio(qvt_context* ctx, const float* samples, int32_t n_samples,
                                           int32_t sample_rate) {
  if (ctx == nullptr || samples == nullptr || n_samples < 1 || sample_rate < 1) {
    qvt_set_error("qvt_voice_from_audio: invalid arguments");
    return nullptr;
  }
  // The large buffers here can exhaust memory, and the exception must not cross the C interface.
  try {
    return qv::voice_native_sys::qvtts::clone_voice(*ctx, samples, n_samples, sample_rate);
  } catch (const std::bad_alloc&) {
    qvt_set_error("qvt_voice_from_audio: out of memory");
    return nullptr;
  }
}
