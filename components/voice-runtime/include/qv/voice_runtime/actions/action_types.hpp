// qv/voice_runtime/actions/action_types.hpp - the values of the actions pipeline: request texts,
// queue policies, answers, prepared audio and the lane jobs.
//
// Lives on: any thread (plain values; samples are shared and never changed once made).
#pragma once

#include "qv/voice_audio/sound_file.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/synth_options.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_runtime/cancel_flag.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::voice_runtime {

inline constexpr std::size_t kMaxActionChars = 200;

struct ActionText {
  std::string text;
  std::optional<std::string> preset_id;
  std::optional<voice_core::Lang> lang;

  [[nodiscard]] static ActionText of(std::string text) { return {std::move(text), std::nullopt, std::nullopt}; }
  // The trimmed id, or none when it is absent or blank.
  [[nodiscard]] ActionText set_preset_id(const std::optional<std::string>& id) const;
  // None for an absent or blank code; InvalidInput "idioma desconocido: {}" for an unknown one.
  [[nodiscard]] std::expected<ActionText, voice_core::VoiceError> set_lang(const std::optional<std::string>& code) const;
};

enum class QueuePolicy : std::uint8_t { Wait = 0, Interrupt = 1, Duck = 2 };

// A failure inside the pipeline: the error (its code reaches the caller) and a reason key.
struct ActionError {
  voice_core::VoiceError error;
  std::optional<std::string> reason;
};

namespace answer {
struct Prepared {
  std::uint64_t audio_ms = 0;
  bool cached = false;
};
struct Started {
  std::uint64_t output_latency_ms = 0;
};
struct Ended {
  std::uint64_t output_latency_ms = 0;
};
struct Failed {
  std::string code;
  std::optional<std::string> reason;
};
struct EngineReady {
  voice_core::Lang lang = voice_core::Lang::Es;
  voice_core::Quality quality = voice_core::Quality::Fast;
  std::uint64_t load_ms = 0;
  bool already_loaded = false;
};
struct EngineFailed {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string code;
  std::optional<std::string> reason;
};
}  // namespace answer

using AnswerKind = std::variant<answer::Prepared, answer::Started, answer::Ended, answer::Failed, answer::EngineReady,
                                answer::EngineFailed>;

struct ActionAnswer {
  AnswerKind kind;
  std::uint64_t ticket = 0;
  std::chrono::steady_clock::time_point instant;
  std::uint64_t t_mono_us = 0;
};

// Fixes the process's base instant of the answers' stamps, if nothing has fixed it yet.
void fix_answer_base();
// Stamps the answer now: ticket, instant and microseconds since the base.
[[nodiscard]] ActionAnswer stamp_action_event(AnswerKind kind, std::uint64_t ticket);
[[nodiscard]] ActionAnswer stamp_action_event(AnswerKind kind, std::uint64_t ticket,
                                              std::chrono::steady_clock::time_point instant);

using SharedSamples = std::shared_ptr<const std::vector<float>>;

struct PreparedAudio {
  SharedSamples samples;
  std::uint32_t rate = 0;
  float gain = 1.0F;
  bool cached = false;

  [[nodiscard]] std::uint64_t audio_ms() const {
    return rate == 0 || !samples ? 0 : samples->size() * 1000 / rate;
  }
};

using PlanKey = std::array<std::uint8_t, 32>;

struct SpeakPlan {
  std::string text;
  voice_core::Lang lang = voice_core::Lang::Es;
  voice_core::Quality quality = voice_core::Quality::Fast;
  voice_core::VoiceProfile voice;
  float speed = 1.0F;
  float volume = 1.0F;
  std::optional<voice_dsp::MasterConfig> master;
  voice_core::SynthOptions options;
  PlanKey key{};
};

// Chunks of one streamed action, synth lane to output lane.
namespace stream_chunk {
struct Start {
  float volume = 1.0F;
};
struct Samples {
  std::vector<float> samples;
  std::uint32_t rate = 0;
};
struct End {};
struct Error {
  ActionError error;
};
}  // namespace stream_chunk
using StreamChunk = std::variant<stream_chunk::Start, stream_chunk::Samples, stream_chunk::End, stream_chunk::Error>;

}  // namespace qv::voice_runtime
