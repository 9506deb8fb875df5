// qv/voice_runtime/runtime/render.cpp - one-shot synthesis into a caller's sink.
#include "qv/voice_runtime/runtime/render.hpp"

#include "qv/voice_runtime/engines/post_chain.hpp"
#include "qv/voice_runtime/engines/voice_states.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

#include <cmath>
#include <limits>

namespace qv::voice_runtime {
namespace {

// Converts a sample count to milliseconds: 36000 samples at 24000 Hz give 1500. A rate of 0 gives
// 0, and a product too large for 64 bits is held at the maximum instead of wrapping round.
std::uint64_t audio_ms_of(std::uint64_t samples, std::uint32_t rate) {
  if (rate == 0) return 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t product = samples > kMax / 1000 ? kMax : samples * 1000;
  return product / rate;
}

}  // namespace

// The sink keeps a reference, so the vector must outlive it. Blocks are appended after whatever
// the vector holds, and the sink does not ask for a stop.
voice_engine::ChunkSink collect_samples(std::vector<float>& into) {
  return [&into](std::span<const float> block) {
    into.insert(into.end(), block.begin(), block.end());
    return true;
  };
}

// Resolves the voice, gets an engine and voice state, then synthesizes either straight into the
// sink or through a post chain for speed and mastering. An absent quality means the configured
// one.
std::expected<voice_engine::SynthStats, voice_core::VoiceError> render_text(
    const VoiceRuntime& runtime, std::string_view text, voice_core::Lang lang, std::string_view voice_id,
    std::optional<voice_core::Quality> quality, const voice_core::SynthOptions& options, float speed,
    const std::optional<voice_dsp::MasterConfig>& master, const voice_engine::ChunkSink& sink) {
  auto profile = resolve_voice(runtime.voices(), voice_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  const voice_core::Quality configured = runtime.config().quality;
  auto engine_voice = reload_voice_state(*runtime.engine_pool(), lang, quality.value_or(configured), *profile,
                                         runtime.voices(), configured);
  if (!engine_voice) return std::unexpected(std::move(engine_voice.error()));
  const voice_engine::VoiceRef voice = engine_voice->voice;
  const std::uint32_t rate = engine_voice->engine->info().sample_rate;
  const float factor = clamp_speech_speed(speed);
  // A speed within 0.01 of normal with no mastering needs no chain: 1.005 takes this path, 1.02
  // does not. The statistics here are the engine's own.
  if (std::fabs(factor - 1.0F) < 0.01F && !master) {
    return engine_voice->engine->synthesize(text, voice, options, sink);
  }
  auto chain = PostChain::create(factor, rate, master);
  if (!chain) return std::unexpected(std::move(chain.error()));
  std::uint64_t handed_on = 0;
  // Counts what leaves the chain, since a speed change makes that differ from what the engine
  // produced. A block the sink refuses is counted too.
  const voice_engine::ChunkSink counted = [&](std::span<const float> block) {
    handed_on += block.size();
    return sink(block);
  };
  auto stats = engine_voice->engine->synthesize(
      text, voice, options, [&](std::span<const float> block) { return chain->process(block, counted); });
  if (!stats) return std::unexpected(std::move(stats.error()));
  // Must run before handed_on is read, because finishing can still send blocks through the
  // counting sink. A false result is reported as Cancelled.
  if (!chain->finish(counted)) return std::unexpected(voice_core::VoiceError(voice_core::Code::Cancelled));
  voice_engine::SynthStats out;
  out.synth_ms = stats->synth_ms;
  out.first_chunk_ms = stats->first_chunk_ms;
  // Audio length comes from the delivered samples while the timings stay the engine's, so rtf
  // relates to what the listener gets: 500 ms of synthesis for 48000 samples at 24000 Hz is 500 /
  // 2000 = 0.25.
  out.audio_ms = audio_ms_of(handed_on, rate);
  out.rtf = out.audio_ms == 0 ? 0.0F : static_cast<float>(out.synth_ms) / static_cast<float>(out.audio_ms);
  return out;
}

}  // namespace qv::voice_runtime
