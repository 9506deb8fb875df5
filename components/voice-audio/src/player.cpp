// qv/voice_audio/player.cpp - opening an output, the player's operations and its release.
#include "qv/voice_audio/player.hpp"

#include "command_queue.hpp"
#include "playback_shared.hpp"
#include "render.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

namespace qv::voice_audio {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Opens an output and runs the player that feeds it. write() queues samples for the playback
// thread, which works between the command queue and the sample ring, and the host's render
// callback reads the ring. The three sides meet in PlaybackState, whose generation and counters
// let stop() invalidate queued audio without waiting for the thread. Release follows a fixed
// order: interrupt, close the queue, join the thread, drop the stream.
constexpr std::uint32_t kEngineRateHz = 24000;
constexpr std::size_t kRingSeconds = 30;

// Turns a stored offset back into a time point. kNone is tested first, since adding it as a
// duration would give a meaningless time.
std::optional<std::chrono::steady_clock::time_point> at(const PlaybackState& shared, std::uint64_t ns) {
  if (ns == kNone) return std::nullopt;
  return shared.created + std::chrono::nanoseconds(ns);
}

}  // namespace

std::expected<std::unique_ptr<Player>, VoiceError> open_output(AudioHost& host, const DeviceSelector& selector,
                                                               float volume) {
  auto resolved = resolve_output_device(host, selector);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const OutputConfig config = resolved->config;
  // Refused early because the rate sizes the ring and is the divisor in ends_at().
  if (config.sample_rate == 0) return std::unexpected(VoiceError(Code::AudioDevice, "sample_rate = 0"));

  auto shared = std::make_shared<PlaybackState>();
  shared->volume.store(clamp_volume(volume), std::memory_order_relaxed);
  // At 48000 Hz this is 30 * 48000 = 1,440,000 samples. The channel count does not enter the size;
  // render receives it separately.
  auto ring = std::make_shared<SampleRing>(kRingSeconds * config.sample_rate);
  const std::uint16_t channels = config.channels;
  // The stream is already started when this returns, so the callback can run before the Player
  // exists. It therefore holds its own references to the state and the ring.
  auto stream = start_output_stream(
      host, resolved->device, config,
      [shared, ring, channels](const RenderBuffer& buffer, Instant callback, Instant playback) {
        render(*shared, *ring, channels, buffer, callback, playback);
      });
  if (!stream) return std::unexpected(std::move(stream.error()));

  auto commands = std::make_shared<CommandQueue>();
  auto resampler = build_resampler(kEngineRateHz, config.sample_rate);
  std::optional<ResamplerState> initial;
  // Failing to build a resampler does not fail the open; the playback thread then receives an
  // empty optional.
  if (resampler) initial = std::move(*resampler);

  std::unique_ptr<Player> player(new Player());
  // These are set before the thread is tried because the destructor uses both without a check,
  // even when the thread could not be created.
  player->commands_ = commands;
  player->shared_ = shared;
  player->stream_.emplace(std::move(*stream));
  player->sample_rate_ = config.sample_rate;
  try {
    player->thread_ = std::thread([commands, ring, shared, rate = config.sample_rate,
                                   state = std::move(initial)]() mutable {
      pthread_setname_np(pthread_self(), "voice-play");
      playback_loop(*commands, std::move(state), *ring, *shared, rate);
    });
  } catch (const std::system_error& error) {
    // The player's release closes the queue and the stream.
    return std::unexpected(VoiceError(Code::AudioDevice, std::string("hilo de reproducción: ") + error.what()));
  }
  return player;
}

// Interrupting first marks the audio produced so far for discarding, and closing the queue tells
// the thread that no more commands will come. The join precedes the stream's release, so the
// thread has ended before the output goes away.
Player::~Player() {
  shared_->interrupt();
  commands_->close_sender();
  if (thread_.joinable()) thread_.join();
  stream_.reset();
}

std::expected<void, VoiceError> Player::write(std::span<const float> samples, std::uint32_t sample_rate_hz) {
  if (sample_rate_hz == 0) return std::unexpected(VoiceError(Code::InvalidInput, "sample_rate = 0"));
  // Checked before the empty case, so even an empty write reports a stream that has failed.
  if (auto error = stream_error()) return std::unexpected(std::move(*error));
  if (samples.empty()) return {};
  // The first write after a stop, or while nothing is queued or playing, begins a new utterance.
  // The exchange consumes the request, so only one write sees it.
  if (shared_->reset_requested.exchange(false, std::memory_order_acq_rel) || shared_->is_idle()) {
    shared_->start_pending.store(true, std::memory_order_release);
  }
  const std::uint64_t generation = shared_->generation.load(std::memory_order_acquire);
  // Counted before sending, so is_idle() cannot report true while the command is on its way. Each
  // failure below takes the count back, or the player would never be idle again.
  shared_->pending.fetch_add(1, std::memory_order_acq_rel);
  switch (commands_->send(SamplesCommand{{samples.begin(), samples.end()}, generation, sample_rate_hz})) {
    case CommandQueue::SendResult::Sent: return {};
    case CommandQueue::SendResult::SenderClosed:
      shared_->pending.fetch_sub(1, std::memory_order_acq_rel);
      return std::unexpected(VoiceError(Code::Cancelled));
    case CommandQueue::SendResult::ReceiverGone: break;
  }
  shared_->pending.fetch_sub(1, std::memory_order_acq_rel);
  return std::unexpected(VoiceError(Code::AudioDevice, "el hilo de reproducción terminó"));
}

std::expected<void, VoiceError> Player::send_flush() {
  shared_->pending.fetch_add(1, std::memory_order_acq_rel);
  // Tagged with the current generation, as samples are, so a flush queued before a stop can be
  // told from one sent after it.
  const auto result = commands_->send(FlushCommand{shared_->generation.load(std::memory_order_acquire)});
  if (result == CommandQueue::SendResult::Sent) return {};
  shared_->pending.fetch_sub(1, std::memory_order_acq_rel);
  if (result == CommandQueue::SendResult::SenderClosed) return std::unexpected(VoiceError(Code::Cancelled));
  return std::unexpected(VoiceError(Code::AudioDevice, "el hilo de reproducción terminó"));
}

std::expected<void, VoiceError> Player::flush() { return send_flush(); }

// Only the queued audio is given up; the thread and the stream stay up for the next write.
void Player::stop() { shared_->interrupt(); }

bool Player::is_idle() const { return shared_->is_idle(); }

void Player::set_volume(float volume) { shared_->volume.store(clamp_volume(volume), std::memory_order_relaxed); }

std::optional<VoiceError> Player::stream_error() const {
  if (!stream_) return std::nullopt;
  return stream_->error();
}

std::optional<std::uint64_t> Player::played_frames() const {
  return shared_->consumed.load(std::memory_order_acquire);
}

std::optional<std::chrono::steady_clock::time_point> Player::playing_since() const {
  return at(*shared_, shared_->playing_since_ns.load(std::memory_order_relaxed));
}

std::optional<std::chrono::steady_clock::time_point> Player::ends_at() const {
  const std::uint64_t last = shared_->last_render_ns.load(std::memory_order_relaxed);
  if (last == kNone) return std::nullopt;
  // The last rendered block ends its own length after its start: 480 frames at 48000 Hz add 10 ms.
  const double seconds = static_cast<double>(shared_->last_render_frames.load(std::memory_order_relaxed)) /
                         static_cast<double>(sample_rate_);
  return shared_->created + std::chrono::nanoseconds(last) +
         std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

std::optional<std::chrono::duration<double>> Player::latency() const {
  const std::uint64_t us = shared_->latency_us.load(std::memory_order_relaxed);
  if (us == kNone) return std::nullopt;
  // Goes through milliseconds in single precision, so 40000 us become 40 ms and then about 0.04 s,
  // to roughly seven digits.
  const float ms = static_cast<float>(us) / 1000.0F;
  return std::chrono::duration<double>(static_cast<double>(ms / 1000.0F));
}

std::optional<std::uint32_t> Player::sample_rate() const { return sample_rate_; }

// Flushes and then polls every 2 ms for about 50 ms at most. False means audio is still pending,
// which keeps playing, so a caller can simply ask again. If the flush cannot be sent, the current
// idle state is the answer.
bool Player::drain() {
  if (!send_flush()) return is_idle();
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    if (is_idle()) return true;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qv::voice_audio
