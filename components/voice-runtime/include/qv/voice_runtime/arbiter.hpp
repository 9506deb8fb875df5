// qv/voice_runtime/arbiter.hpp - how the reader and the actions share one audio device.
//
// `OutputArbiter` is one mutex and one condition: the reader claims the output before the first
// audio of an utterance (waiting while actions are pending or active) and releases it after; an
// action takes it by its queue policy (duck, interrupt or wait). While `ducked` is set the reader
// plays at its volume × 0.25118864 (−12 dB). Waiters wait at most 10 ms at a time on the injected
// clock and look again; every change that can end a wait wakes all of them.
// `OutputFactory` opens a pipeline's own `AudioOutput`; each pipeline keeps the factory so that it
// can open a new output after a device failure.
// Lives on: any thread; the arbiter's fields only under its mutex, never held while writing to,
// stopping or waiting on an output.
#pragma once

#include "qv/async/thread_condition.hpp"
#include "qv/voice_audio/audio_output.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/cancel_flag.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::voice_audio {
class AudioHost;
struct DeviceSelector;
}  // namespace qv::voice_audio

namespace qv::voice_runtime {

inline constexpr float kDuckGain = 0.25118864F;
inline constexpr std::int64_t kArbiterPollMs = 10;

struct OutputArbiter {
  std::mutex mutex;
  async::ThreadCondition changed;
  std::optional<CancelToken> reader_interrupt;
  std::size_t pending_actions = 0;
  bool reader_speaking = false;
  bool action_active = false;
  bool ducked = false;
};

using OutputHandle = std::unique_ptr<voice_audio::AudioOutput>;
using OutputFactory = std::function<std::expected<OutputHandle, voice_core::VoiceError>()>;

// A factory over `host` with its own copy of the device choice and the volume; `open_output`'s
// errors come back unchanged. The host must outlive the factory.
[[nodiscard]] OutputFactory make_output_factory(std::shared_ptr<voice_audio::AudioHost> host,
                                                const voice_audio::DeviceSelector& device, float volume);

}  // namespace qv::voice_runtime
