// qv/voice_audio/player.hpp - the audio output over one device: playback thread and render path.
//
// `open_output` resolves the device, starts its stream and a "voice-play" thread. Writes are
// copied and queued without blocking; the thread resamples them to the device rate into a
// 30-second ring, waiting while it is full, and the host's render callback drains the ring,
// applies the volume and fills every channel (the first two carry the sound, the rest silence).
// An interrupt (`stop`) bumps a generation: queued commands of the old generation are dropped and
// the render path skips what is already buffered.
//
//   auto player = open_output(host, DeviceSelector::default_device(), 1.0F);
//   if (!player) return fail(player.error());
//   (void)(*player)->write(samples, 24000);
//   (void)(*player)->flush();
//   while (!(*player)->is_idle()) ...
//
// Lives on: any thread. The render callback runs on the host's real-time thread and takes no
// lock, allocates nothing and never waits; "voice-play" waits only on its queue and in 5 ms
// pauses while the ring is full.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include "qv/voice_audio/audio_host.hpp"
#include "qv/voice_audio/audio_output.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_audio/output_stream.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <thread>

namespace qv::voice_audio {

struct PlaybackState;
class CommandQueue;

class Player : public AudioOutput {
 public:
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // Interrupts, ends the playback thread, then releases the stream.
  ~Player() override;

  [[nodiscard]] std::expected<void, voice_core::VoiceError> write(std::span<const float> samples,
                                                                 std::uint32_t sample_rate_hz) override;
  [[nodiscard]] std::expected<void, voice_core::VoiceError> flush() override;
  void stop() override;
  [[nodiscard]] bool is_idle() const override;
  void set_volume(float volume) override;
  [[nodiscard]] std::optional<voice_core::VoiceError> stream_error() const override;
  [[nodiscard]] std::optional<std::uint64_t> played_frames() const override;
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> playing_since() const override;
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> ends_at() const override;
  [[nodiscard]] std::optional<std::chrono::duration<double>> latency() const override;
  [[nodiscard]] std::optional<std::uint32_t> sample_rate() const override;

  // Flush, then wait at most 50 ms for the output to become idle.
  [[nodiscard]] bool drain();

 private:
  friend std::expected<std::unique_ptr<Player>, voice_core::VoiceError> open_output(AudioHost&,
                                                                                     const DeviceSelector&,
                                                                                     float);
  Player() = default;

  [[nodiscard]] std::expected<void, voice_core::VoiceError> send_flush();

  // Released in this order by the destructor: the commands' sending end, the thread, the stream.
  std::shared_ptr<CommandQueue> commands_;
  std::shared_ptr<PlaybackState> shared_;
  std::thread thread_;
  std::optional<OutputStream> stream_;
  std::uint32_t sample_rate_ = 0;
};

// Device sample rate 0: AudioDevice "sample_rate = 0"; the thread cannot start: AudioDevice
// "hilo de reproducción: <text>"; device errors as resolve_output_device and start_output_stream.
[[nodiscard]] std::expected<std::unique_ptr<Player>, voice_core::VoiceError> open_output(
    AudioHost& host, const DeviceSelector& selector, float volume);

}  // namespace qv::voice_audio
