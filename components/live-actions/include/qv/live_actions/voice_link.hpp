// qv/live_actions/voice_link.hpp - the speech and sound port of the orchestrator.
//
// The orchestrator asks a `VoiceLink` to prepare, play, speak or cancel, always naming a ticket;
// every call returns at once and the link answers later with `VoiceAnswer` commands for that
// ticket on the orchestrator's command channel. `NoVoiceLink` stands in when no voice service is
// available: it fails every request with "VOICE_ENGINE_INIT".
//
// Lives on: the calls are made on "live-plan"; answers may come from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/async/queue.hpp"
#include "qv/live_actions/instant.hpp"
#include "qv/live_actions/profile.hpp"

namespace qv::live_actions {

struct VoicePrepared {
  std::uint32_t duration_ms = 0;
};
struct VoiceStarted {
  std::optional<Instant> at;  // when playback started or will start; none: now
};
struct VoiceFinished {};
struct VoiceFailed {
  std::string code;  // a "VOICE_" code
};
using VoiceAnswer = std::variant<VoicePrepared, VoiceStarted, VoiceFinished, VoiceFailed>;

class VoiceLink {
 public:
  virtual ~VoiceLink() = default;
  virtual void prepare_speech(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                              const std::optional<std::string>& language) = 0;
  virtual void play_prepared(std::uint64_t ticket, TtsPolicy policy) = 0;
  virtual void speak_now(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                         const std::optional<std::string>& language, TtsPolicy policy) = 0;
  virtual void prepare_sound(std::uint64_t ticket, const std::string& path, float volume) = 0;
  virtual void play_sound_now(std::uint64_t ticket, const std::string& path, TtsPolicy policy, float volume) = 0;
  virtual void cancel(std::uint64_t ticket) = 0;
};

}  // namespace qv::live_actions
