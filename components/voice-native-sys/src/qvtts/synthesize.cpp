// qv/voice_native_sys/qvtts/synthesize.cpp - a synthesis run: chunks of text, each read by
// LatentLM after the voice prompt, frames generated until the end-of-speech rule stops them,
// decoded in growing batches and handed to the caller as they are made.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/codec_decoder_impl.hpp"
#include "qvtts/debug_dump_impl.hpp"
#include "qvtts/frame_step_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts/noise_impl.hpp"
#include "qvtts/text_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

using Clock = std::chrono::steady_clock;

// Checks a request, then runs it chunk by chunk under the context's lock. Each chunk loads the
// voice prompt into the cache, prefills its text after it, and feeds every generated latent back
// as the next step's input. Latents gather in a pending buffer, are decoded in batches, and go to
// the callback, the output record or both. One Run carries the noise generator, timings, counters
// and cancel flag across chunks, while the codec state and the count of samples to skip start
// afresh with each chunk.
constexpr std::int32_t kAbiMin = 1;
constexpr std::int32_t kAbiMax = 2;
// Batches grow 1, 2, 4, 8, 16 and then stay at 16, so early audio waits for few frames and later
// decodes are shared by many.
constexpr std::int32_t kMaxDecodeBatch = 16;
constexpr std::int32_t kEarliestEos = 6;  // an end-of-speech logit before this frame is ignored

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::uint32_t system_seed() {
  std::uint32_t seed = 0;
  std::FILE* f = std::fopen("/dev/urandom", "rb");
  const bool read = f != nullptr && std::fread(&seed, sizeof seed, 1, f) == 1;
  if (f != nullptr) std::fclose(f);
  // The fallback replaces the seed whenever the device could not be opened or gave fewer than four
  // bytes.
  if (!read) seed = std::random_device{}();
  return seed;
}

// Collects values over all chunks when dumping is on; they are written once, after the last chunk.
struct Debug {
  bool on = false;
  char dir[512] = {};
  std::vector<float> eos;
  std::vector<float> latents;
  std::vector<float> audio;
};

// Holds references to the context, parameters and voice, so it must not outlive the call that made
// it. The noise generator is never reseeded between chunks, which makes a chunk's noise depend on
// how many draws earlier chunks used.
struct Run {
  qvt_context& c;
  const qvt_tts_params& p;
  const qvt_voice& voice;
  bool collect;
  std::vector<float> samples{};  // everything delivered, when an output record was given
  Debug debug{};
  NoiseGenerator noise{};
  float sigma = 0.0f;
  std::size_t skip = 0;
  double step_ms = 0.0;
  double decode_ms = 0.0;
  std::int64_t total_frames = 0;
  bool cancelled = false;
};

// Drops the first frame's samples of each chunk, then hands the rest on. False: stop the run.
bool deliver_audio(Run& r, std::span<const float> decoded) {
  // A batch no longer than the remaining skip is swallowed whole and the rest of the skip carries
  // over. With 1920 samples to skip, a first batch of 1920 delivers nothing and the next is
  // delivered in full.
  if (r.skip >= decoded.size()) {
    r.skip -= decoded.size();
    return true;
  }
  const std::span<const float> audio = decoded.subspan(r.skip);
  r.skip = 0;
  if (r.collect) r.samples.insert(r.samples.end(), audio.begin(), audio.end());
  if (r.debug.on) r.debug.audio.insert(r.debug.audio.end(), audio.begin(), audio.end());
  if (r.p.on_audio == nullptr) return true;
  return r.p.on_audio(audio.data(), audio.size(), r.p.user_data);
}

// Decodes the pending latents and delivers them; false after a decode failure.
bool decode_pending(Run& r, std::vector<float>& pending, std::vector<float>& decoded, bool& go_on) {
  // Pending holds whole latents of ldim values each, laid end to end, so the division is exact.
  const auto frames = static_cast<std::int32_t>(pending.size() / r.c.hparams.ldim);
  const auto started = Clock::now();
  if (!codec_decode(r.c, pending, frames, decoded)) return false;
  r.decode_ms += ms_since(started);
  pending.clear();
  // go_on reports the caller's wish to continue, apart from the return value, so that a cancelled
  // run is not taken for a decode failure.
  go_on = deliver_audio(r, decoded);
  return true;
}

// The request wins over the model file, and a negative value in either means unset. The fallback
// gives 5 frames for texts under five words and 3 for longer ones.
int frames_after_eos(const Run& r, int word_class) {
  if (r.p.frames_after_eos >= 0) return r.p.frames_after_eos;
  if (r.c.hparams.frames_after_eos >= 0) return r.c.hparams.frames_after_eos;
  return word_class + 2;
}

// The voice prompt into cache rows 0 .. n_frames - 1 of every layer.
bool load_voice(Run& r) {
  const std::size_t rows = static_cast<std::size_t>(r.voice.n_frames) * static_cast<std::size_t>(r.voice.dim);
  const std::size_t bytes = rows * sizeof(float);
  Backend& backend = *r.c.backend;
  for (std::size_t l = 0; l < static_cast<std::size_t>(r.voice.n_layers); ++l) {
    // The voice stores its layers one after another, so layer l starts l * rows floats in. The
    // cache must already have room for n_frames rows.
    if (backend.tensor_set(*r.c.kv.keys[l], r.voice.keys.data() + l * rows, 0, bytes) != Status::Success ||
        backend.tensor_set(*r.c.kv.values[l], r.voice.values.data() + l * rows, 0, bytes) != Status::Success) {
      return false;
    }
  }
  return true;
}

// One chunk from its text to its last delivered sample; 0 or the run's failure code.
int run_chunk(Run& r, const std::string& chunk, std::size_t index, std::size_t count) {
  qvt_context& c = r.c;
  const Hparams& hp = c.hparams;
  const PreparedText prepared = prepare_text(hp, chunk);
  const std::vector<std::int32_t> ids = tokenize(c.vocab, prepared.text, c.tokenizer_warnings);
  const auto t = static_cast<std::int32_t>(ids.size());
  const int f = frames_after_eos(r, prepared.word_class);
  // Frame limit in case speech never ends: one second per three tokens plus two seconds. At 12.5
  // frames a second, 30 tokens allow 150 frames.
  const auto m = static_cast<std::int32_t>(std::ceil((static_cast<double>(t) / 3.0 + 2.0) * hp.frame_rate));
  const std::int32_t n_frames = r.voice.n_frames;
  // Rows are used in the order voice, text, frames, so the last step can reach row n_frames + t +
  // m - 1; the sum leaves one spare.
  if (!ensure_kv_capacity(c.kv, hp, *c.backend, t + n_frames + m + 1, c.hooks.kv_allocator)) {
    qvt_set_error("qvt_synthesize: KV cache allocation failed");
    return QVT_ERR_NO_MEMORY;
  }
  if (!load_voice(r)) {
    qvt_set_error("qvt_synthesize: the voice prompt does not fit the KV cache");
    return QVT_ERR_COMPUTE;
  }
  if (c.hooks.on_prefill) c.hooks.on_prefill(index);
  const auto prefill_start = Clock::now();
  const bool dump_text = r.debug.on && index == 0;
  std::vector<float> embeddings(dump_text ? static_cast<std::size_t>(t) * hp.flow_dim : 0);
  // The text starts at row n_frames, right behind the voice prompt. Embeddings are read back only
  // when the first chunk is dumped.
  if (!prefill(c, nullptr, ids.data(), t, n_frames, dump_text ? embeddings.data() : nullptr)) return QVT_ERR_COMPUTE;
  if (dump_text) {
    const std::vector<float> as_float(ids.begin(), ids.end());
    dump_tensor(r.debug.dir, "prompt-ids", as_float, {t});
    dump_tensor(r.debug.dir, "text-embed", embeddings, {t, static_cast<std::int32_t>(hp.flow_dim)});
  }
  std::vector<float> noise(hp.ldim);
  // The loop overwrites these values before any step uses them, but the draw advances the
  // generator: removing it would change the audio for a given seed.
  draw_noise(r.noise, noise, r.sigma);
  const double prefill_ms = ms_since(prefill_start);

  // Decoding must start without the previous chunk's state, and the skip below is armed again
  // because each chunk drops its own first frame.
  codec_reset(c);
  r.skip = static_cast<std::size_t>(hp.samples_per_frame);
  // The first step is fed the start embedding; later steps get the latent swapped in at the end of
  // the loop.
  std::vector<float> latent = c.weights.bos_emb;
  std::vector<float> next(hp.ldim);
  std::vector<float> hidden;
  std::vector<float> pending;
  std::vector<float> decoded;
  std::int32_t eos_frame = -1;
  std::int32_t used = 0;
  std::int32_t batch = 1;
  bool ended = false;
  for (std::int32_t j = 0; j < m && !ended; ++j) {
    draw_noise(r.noise, noise, r.sigma);
    const bool first = r.debug.on && index == 0 && j == 0;
    // The hidden buffer has room only for the one step that is dumped and is empty otherwise.
    hidden.assign(first ? hp.flow_dim : 0, 0.0f);
    FrameStepOutput out{0.0f, next, hidden};
    const auto step_start = Clock::now();
    if (!run_frame_step(c, latent, noise, n_frames + t + j, r.p.lsd_steps, out)) return QVT_ERR_COMPUTE;
    r.step_ms += ms_since(step_start);
    if (c.hooks.on_frame_step) c.hooks.on_frame_step();
    if (first) {
      dump_tensor(r.debug.dir, "step0-hidden", hidden, {static_cast<std::int32_t>(hp.flow_dim)});
      dump_tensor(r.debug.dir, "step0-latent", next, {static_cast<std::int32_t>(hp.ldim)});
    }
    if (r.debug.on) r.debug.eos.push_back(out.eos);
    // Only the first crossing counts, so later high logits do not move the end.
    if (eos_frame == -1 && j >= kEarliestEos && out.eos > r.p.eos_threshold) eos_frame = j;
    // With EOS at frame 20 and f = 3, frames 0 to 22 are kept; step 23 still runs, but its latent
    // is dropped.
    if (eos_frame >= 0 && j >= eos_frame + f) {
      ended = true;
      break;
    }
    pending.insert(pending.end(), next.begin(), next.end());
    if (r.debug.on) r.debug.latents.insert(r.debug.latents.end(), next.begin(), next.end());
    // Makes this latent the next input and reuses the old input's storage for the next output, so
    // it must come after the copies above.
    latent.swap(next);
    ++used;
    if (static_cast<std::int32_t>(pending.size() / hp.ldim) >= batch) {
      bool go_on = true;
      if (!decode_pending(r, pending, decoded, go_on)) return QVT_ERR_COMPUTE;
      batch = std::min(2 * batch, kMaxDecodeBatch);
      if (!go_on) {
        r.cancelled = true;
        ended = true;
      }
    }
  }
  if (!ended) qvt_log(QVT_LOG_WARN, "[TTS] chunk %zu reached %d frames without EOS", index, m);
  // The loop usually stops between batch limits; the frames left over are decoded here, unless the
  // caller has already cancelled.
  if (!r.cancelled && !pending.empty()) {
    bool go_on = true;
    if (!decode_pending(r, pending, decoded, go_on)) return QVT_ERR_COMPUTE;
    r.cancelled = !go_on;
  }
  qvt_log(QVT_LOG_INFO, "[TTS] chunk %zu/%zu: %d tokens, prefill %.1f ms, %d frames, EOS at %d", index + 1, count, t,
          prefill_ms, used, eos_frame);
  r.total_frames += used;
  return QVT_OK;
}

int synthesize(qvt_context& c, const qvt_tts_params& p, qvt_audio* out) {
  // Runs on one context take turns, as they share its cache, graphs and codec state. The lock is
  // held while on_audio runs, so a callback must not wait for another run on the same context.
  const std::lock_guard lock(c.mutex);
  const Hparams& hp = c.hparams;
  Run r{.c = c, .p = p, .voice = *p.voice, .collect = out != nullptr};
  const qvt_voice& voice = *p.voice;
  r.debug.on = p.dump_dir != nullptr;
  if (r.debug.on) {
    std::snprintf(r.debug.dir, sizeof r.debug.dir, "%s", p.dump_dir);
    const std::size_t rows = static_cast<std::size_t>(voice.n_frames) * static_cast<std::size_t>(voice.dim);
    const std::int32_t shape_dim = voice.dim;
    dump_tensor(r.debug.dir, "voice-k0", std::span(voice.keys).first(rows), {voice.n_frames, shape_dim});
    dump_tensor(r.debug.dir, "voice-v-last",
                std::span(voice.values).subspan(static_cast<std::size_t>(voice.n_layers - 1) * rows, rows),
                {voice.n_frames, shape_dim});
  }
  const float temperature = p.temperature >= 0.0f ? p.temperature : hp.temperature;
  // Temperature is the variance of the noise, hence the root; zero gives noise of zero. A negative
  // request selects the model's value.
  r.sigma = std::sqrt(temperature);
  // Only -1 asks for a random seed; the closing log line reports the seed used.
  const std::uint32_t seed = p.seed == -1 ? system_seed() : static_cast<std::uint32_t>(p.seed);
  r.noise.seed(seed);

  const auto chunks = split_into_chunks(hp, c.vocab, p.text, p.max_chunk_tokens, c.tokenizer_warnings);
  if (chunks.empty()) {
    qvt_set_error("qvt_synthesize: empty text");
    return QVT_ERR_INVALID_ARGUMENT;
  }
  const auto started = Clock::now();
  for (std::size_t i = 0; i < chunks.size() && !r.cancelled; ++i) {
    // A failing chunk ends the run at once. Audio already passed to the callback stays delivered,
    // while the output record remains zeroed.
    if (const int code = run_chunk(r, chunks[i], i, chunks.size()); code != QVT_OK) return code;
  }
  // Counts each chunk's first frame too, although its samples are skipped.
  const double audio_s = static_cast<double>(r.total_frames) / hp.frame_rate;
  const double elapsed = ms_since(started);
  // Ten seconds of audio made in 2500 ms gives 4.0; the guard avoids dividing by zero.
  const double speed = elapsed > 0.0 ? audio_s * 1000.0 / elapsed : 0.0;
  const double frames = static_cast<double>(r.total_frames);
  qvt_log(QVT_LOG_INFO, "[TTS] %.2f s of audio in %.0f ms (%.1fx real time), step %.2f ms/frame, decode %.2f ms/frame, seed %u",
          audio_s, elapsed, speed, r.total_frames > 0 ? r.step_ms / frames : 0.0,
          r.total_frames > 0 ? r.decode_ms / frames : 0.0, seed);
  // Comes before the cancel check, so a cancelled run still leaves its dumps.
  if (r.debug.on) {
    dump_tensor(r.debug.dir, "eos", r.debug.eos, {static_cast<std::int32_t>(r.debug.eos.size())});
    dump_tensor(r.debug.dir, "latents", r.debug.latents,
                {static_cast<std::int32_t>(r.debug.latents.size() / hp.ldim), static_cast<std::int32_t>(hp.ldim)});
    dump_tensor(r.debug.dir, "output-audio", r.debug.audio, {static_cast<std::int32_t>(r.debug.audio.size())});
  }
  // Cancelling returns before the output record is filled, so the collected samples are discarded.
  if (r.cancelled) {
    qvt_set_error("qvt_synthesize: cancelled");
    return QVT_ERR_CANCELLED;
  }
  if (out != nullptr) {
    // The buffer comes from malloc and passes to the caller, so it must be released with free. A
    // null result is an error only when there are samples, since malloc may return null for zero
    // bytes.
    auto* buffer = static_cast<float*>(std::malloc(r.samples.size() * sizeof(float)));
    if (buffer == nullptr && !r.samples.empty()) {
      qvt_set_error("qvt_synthesize: out of memory");
      return QVT_ERR_NO_MEMORY;
    }
    if (!r.samples.empty()) std::memcpy(buffer, r.samples.data(), r.samples.size() * sizeof(float));
    out->samples = buffer;
    out->n_samples = static_cast<std::int32_t>(r.samples.size());
    out->sample_rate = static_cast<std::int32_t>(hp.sample_rate);
    out->channels = 1;
  }
  return QVT_OK;
}

}  // namespace
}  // namespace qv::voice_native_sys::qvtts

extern "C" int32_t qvt_synthesize(qvt_context* ctx, const qvt_tts_params* params, qvt_audio* out) {
  using namespace qv::voice_native_sys::qvtts;
  // A request needs somewhere to put audio: an output record, a callback or both.
  if (ctx == nullptr || params == nullptr || params->text == nullptr || params->voice == nullptr ||
      (out == nullptr && params->on_audio == nullptr)) {
    qvt_set_error("qvt_synthesize: missing context, params, text, voice or output");
    return QVT_ERR_INVALID_ARGUMENT;
  }
  if (params->abi_version < kAbiMin || params->abi_version > kAbiMax) {
    qvt_set_error("qvt_synthesize: abi_version %d outside [%d, %d]", params->abi_version, kAbiMin, kAbiMax);
    return QVT_ERR_INVALID_ARGUMENT;
  }
  const qvt_voice& voice = *params->voice;
  // The voice's own shape sets the size of the copies into the model's cache, so layers and width
  // must agree before any work starts.
  if (static_cast<std::uint32_t>(voice.n_layers) != ctx->hparams.flow_n_layers ||
      static_cast<std::uint32_t>(voice.dim) != ctx->hparams.flow_dim) {
    qvt_set_error("qvt_synthesize: voice built for another model");
    return QVT_ERR_INVALID_ARGUMENT;
  }
  if (params->lsd_steps < 1 || params->max_chunk_tokens < 1) {
    qvt_set_error("qvt_synthesize: lsd_steps and max_chunk_tokens must be >= 1");
    return QVT_ERR_INVALID_ARGUMENT;
  }
  // Cleared only after every check has passed: a rejected request leaves the record untouched, and
  // a later failure leaves it zeroed.
  if (out != nullptr) std::memset(out, 0, sizeof *out);
  try {
    return synthesize(*ctx, *params, out);
  } catch (const std::bad_alloc&) {
    // Allocation failures become an error code here, so that they do not cross the C interface as
    // exceptions.
    qvt_set_error("qvt_synthesize: out of memory");
    return QVT_ERR_NO_MEMORY;
  }
}
