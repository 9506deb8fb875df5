// qv/voice_audio/audio_host.hpp - the port over the machine's sound server.
//
// An `AudioHost` lists the devices of the machine, reads a device's current stream format and
// builds output streams whose render callback the audio output supplies. The Linux host speaks
// to PulseAudio (pulse_host.hpp); tests use `FakeHost` (fake_host.hpp).
//
// Lives on: any thread; every call blocks until the sound server answered. The render callback
// runs on the host's real-time thread, the error callback on a thread of the host.
// Errors: HostError (the layer's own kind and text).
#pragma once

#include "qv/voice_audio/sample_format.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_audio {

enum class Direction : std::uint8_t { Output, Input };

struct HostError {
  enum class Kind : std::uint8_t { PermissionDenied, RouteChanged, RealtimeRefused, Xrun, Other };
  Kind kind = Kind::Other;
  std::string message;  // may be empty

  // The message, or the kind's standard text when there is none.
  [[nodiscard]] std::string display() const;
};

// The current stream format of a device in one direction.
struct StreamFormat {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// One device as the host sees it. `uid` is stable across runs (PulseAudio: the sink or source
// name); either text may be unreadable.
struct HostDevice {
  std::optional<std::string> uid;
  std::optional<std::string> name;
  bool has_output = false;
  bool has_input = false;
};

using Instant = std::chrono::steady_clock::time_point;

// One device buffer: `samples` interleaved samples of `format` at `data`.
struct RenderBuffer {
  void* data = nullptr;
  std::size_t samples = 0;
  SampleFormat format = SampleFormat::F32;
};

// Called once per device buffer with the callback instant and the instant its first frame is
// heard. Must not lock, allocate or wait.
using RenderCallback = std::function<void(const RenderBuffer&, Instant callback, Instant playback)>;
using ErrorCallback = std::function<void(const HostError&)>;

// A built output stream; destroying it stops it and releases it (the callbacks have returned
// and are not called again once the destructor has returned).
class HostStream {
 public:
  virtual ~HostStream() = default;
  [[nodiscard]] virtual std::expected<void, HostError> start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // "PulseAudio", "Fake": the prefix of device ids.
  [[nodiscard]] virtual std::string_view name() const = 0;

  // The system's default device of a direction, or none.
  [[nodiscard]] virtual std::optional<HostDevice> default_device(Direction direction) = 0;

  // Every device, in the host's order.
  [[nodiscard]] virtual std::expected<std::vector<HostDevice>, HostError> devices() = 0;

  // The device's current format in one direction; formats the host cannot read are errors.
  [[nodiscard]] virtual std::expected<StreamFormat, HostError> current_format(const HostDevice& device,
                                                                            Direction direction) = 0;

  // A stream bound to this device (it never follows a later change of the default device).
  [[nodiscard]] virtual std::expected<std::unique_ptr<HostStream>, HostError> build_output_stream(
      const HostDevice& device, const StreamFormat& format, RenderCallback render,
      ErrorCallback on_error) = 0;
};

}  // namespace qv::voice_audio
