// render.hpp - the render callback and the playback thread's loop of a player.
//
// `render` runs once per device buffer on the host's real-time thread: it takes no lock,
// allocates nothing and makes no system call. `playback_loop` is the body of "voice-play".
// Lives on: the host's real-time thread (render) and "voice-play" (playback_loop).
#pragma once

#include "command_queue.hpp"
#include "playback_shared.hpp"
#include "qv/voice_audio/audio_host.hpp"
#include "qv/voice_audio/resampler.hpp"
#include "qv/voice_audio/sample_ring.hpp"

#include <cstdint>
#include <optional>

namespace qv::voice_audio {

void render(PlaybackState& shared, SampleRing& ring, std::uint16_t channels, const RenderBuffer& buffer,
            Instant callback, Instant playback);

void playback_loop(CommandQueue& commands, std::optional<ResamplerState> resampler, SampleRing& ring,
                   PlaybackState& shared, std::uint32_t device_rate_hz);

}  // namespace qv::voice_audio
