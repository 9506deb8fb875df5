// live_profiles/services/voice_apply.hpp - the active profile's voice laid over the voice service,
// and the "live-voice" thread that does it.
//
// `apply_profile_voice` hands the voice service the profile's preset, its reader overrides (an
// object, else {}; with the reader off, "enabled" set to false) and its texts to keep ready, or
// none to clear them; a refusal is logged "live_profiles.voice_apply_failed" and the rest goes
// on. With a running voice runtime it then warms the action engine and, when the profile has
// sounds, stops what the actions output plays, pauses 200 ms and has the sound desk decode every
// sound ahead (logged "live_profiles.sounds_preloaded" once all were handed over). `prime_voice`
// stops the actions output and warms the engine, before a live or a test fire. Without a running
// runtime the service only remembers the profile voice and nothing else happens.
//
//   auto bridge = std::make_shared<LiveVoiceBridge>(port, desk);
//   auto started = start_live_voice(bridge);   // the queue's sender and the thread
//
// Lives on: the "live-voice" thread, which runs one job at a time in the order posted and ends
// once every sender is gone; its calls block (voice locks, the pause).
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "live_profiles/models/live_voice.hpp"
#include "live_profiles/services/sound_desk.hpp"
#include "qv/async/queue.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::live_profiles {

inline constexpr std::chrono::milliseconds kPreloadPause{200};

// The voice service's form of a plan.
[[nodiscard]] voice::LiveProfileVoice profile_voice(const LiveVoicePlan& plan);

class LiveVoiceBridge {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // `pause` waits before the preload (a sleep; tests record it).
  LiveVoiceBridge(std::shared_ptr<voice::VoicePort> port, std::shared_ptr<SoundDesk> desk,
                  Pause pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });

  void apply_profile_voice(const std::optional<LiveVoicePlan>& plan);
  void prime_voice();
  void run(const LiveVoiceJob& job);

 private:
  std::shared_ptr<voice::VoicePort> port_;
  std::shared_ptr<SoundDesk> desk_;
  Pause pause_;
};

struct LiveVoiceThread {
  async::QueueSender<LiveVoiceJob> jobs;
  std::jthread thread;
};

// Starts "live-voice" over a new unbounded queue; the system's text when the thread cannot start.
[[nodiscard]] std::expected<LiveVoiceThread, std::string> start_live_voice(std::shared_ptr<LiveVoiceBridge> bridge);

}  // namespace qv::app::live_profiles
