// render.cpp - the render callback and the playback thread's loop.
#include "render.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <type_traits>

namespace qv::voice_audio {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Writes `samples` × volume into frames [frame, frame + n) of the buffer: channel 1 and 2 carry
// the sample, the rest silence.
void write_frames(const RenderBuffer& buffer, std::uint16_t channels, std::size_t frame,
                  std::span<const float> samples, float volume) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = samples[i] * volume;
    // Indexes count samples, not frames: with 6 channels, frame 10 starts at index 60, so the
    // sample goes to 60 and 61 and silence to 62 through 65.
    const std::size_t base = (frame + i) * channels;
    write_sample(buffer.data, buffer.format, base, x);
    if (channels >= 2) write_sample(buffer.data, buffer.format, base + 1, x);
    for (std::size_t c = 2; c < channels; ++c) write_silence(buffer.data, buffer.format, base + c);
  }
}

// Pushes samples into the ring for generation g, waiting in 5 ms steps while it is full.
void push_samples(std::span<const float> samples, std::uint64_t g, SampleRing& ring, PlaybackState& shared) {
  while (true) {
    if (shared.generation.load(std::memory_order_acquire) != g) return;
    const std::size_t written = ring.write(samples);
    const std::uint64_t produced = shared.produced.fetch_add(written, std::memory_order_acq_rel) + written;
    // The generation may change between the check above and the write, which leaves stale samples
    // in the ring. produced is the running total up to their end, so raising discard_until to it
    // makes render skip them.
    if (shared.generation.load(std::memory_order_acquire) != g) {
      atomic_max(shared.discard_until, produced);
      return;
    }
    samples = samples.subspan(written);
    if (samples.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void render(PlaybackState& shared, SampleRing& ring, std::uint16_t channels, const RenderBuffer& buffer,
            Instant callback, Instant playback) {
  // A playback time before the callback would wrap to a huge unsigned number, so the previous
  // latency is kept instead.
  if (playback >= callback) {
    shared.latency_us.store(static_cast<std::uint64_t>(duration_cast<microseconds>(playback - callback).count()),
                            std::memory_order_relaxed);
  }
  const std::uint64_t consumed = shared.consumed.load(std::memory_order_acquire);
  const std::uint64_t discard_until = shared.discard_until.load(std::memory_order_acquire);
  // Both are running totals: consumed at 1000 and discard_until at 1480 skip 480 samples. If the
  // ring holds fewer, consumed grows by what was really skipped and the next callback goes on from
  // there.
  if (consumed < discard_until) {
    const std::size_t skipped = ring.skip(static_cast<std::size_t>(discard_until - consumed));
    shared.consumed.fetch_add(skipped, std::memory_order_acq_rel);
  }
  const std::size_t frames = channels == 0 ? 0 : buffer.samples / channels;
  // The ring is mono, so one ring sample fills one whole frame of the buffer.
  const std::size_t k = std::min(ring.readable(), frames);
  const float volume = shared.volume.load(std::memory_order_relaxed);
  std::size_t frame = 0;
  if (k > 0) {
    ring.read(k, [&](std::span<const float> run) {
      write_frames(buffer, channels, frame, run, volume);
      frame += run.size();
    });
  }
  // Silences what the ring could not supply: 300 ring samples in a stereo buffer of 1024 leave
  // indexes 600 to 1023. With zero channels k is 0 and the whole buffer is silenced.
  for (std::size_t i = k * channels; i < buffer.samples; ++i) write_silence(buffer.data, buffer.format, i);
  if (k == 0) return;
  shared.consumed.fetch_add(k, std::memory_order_acq_rel);
  const auto now_ns = static_cast<std::uint64_t>(
      duration_cast<nanoseconds>(std::chrono::steady_clock::now() - shared.created).count());
  shared.last_render_ns.store(now_ns, std::memory_order_relaxed);
  shared.last_render_frames.store(k, std::memory_order_relaxed);
  // The exchange clears the flag as it reads it, so one callback with audio stamps the start time
  // each time the flag is set.
  if (shared.start_pending.exchange(false, std::memory_order_acq_rel)) {
    shared.playing_since_ns.store(now_ns, std::memory_order_relaxed);
  }
}

void playback_loop(CommandQueue& commands, std::optional<ResamplerState> resampler, SampleRing& ring,
                   PlaybackState& shared, std::uint32_t device_rate_hz) {
  const ResampleSink sink = [&](std::span<const float> samples, std::uint64_t g) {
    push_samples(samples, g, ring, shared);
  };
  while (auto command = commands.receive()) {
    const std::uint64_t current = shared.generation.load(std::memory_order_acquire);
    if (auto* flush = std::get_if<FlushCommand>(&*command)) {
      if (resampler) {
        // A flush of the current generation plays out the audio still held in the converter; a
        // stale one throws it away.
        if (flush->generation == current) {
          resampler->flush(flush->generation, sink);
        } else {
          resampler->reset();
        }
      }
    } else {
      auto& samples = std::get<SamplesCommand>(*command);
      if (samples.generation != current) {
        if (resampler) resampler->reset();
      } else {
        bool usable = resampler && resampler->rate_in() == samples.rate_hz;
        if (!usable) {
          // The old converter still holds the end of the earlier audio, which must reach the ring
          // before the converter is replaced.
          if (resampler) resampler->flush(samples.generation, sink);
          auto built = build_resampler(samples.rate_hz, device_rate_hz);
          // If building fails, these samples are dropped, the old converter stays, and the next
          // command tries again.
          if (built) {
            resampler = std::move(*built);
            usable = true;
          }
        }
        if (usable) resampler->feed(samples.samples, samples.generation, sink);
      }
    }
    // Counted down once per received command, after its samples were pushed or dropped.
    shared.pending.fetch_sub(1, std::memory_order_acq_rel);
  }
  commands.close_receiver();
}

}  // namespace qv::voice_audio
