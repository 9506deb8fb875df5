// qv/voice_audio/fake_host.hpp - a scripted audio host for tests.
//
// Devices, their formats (or format errors), the defaults and injected list, build and start
// errors are plain fields set by the test. The stream it builds is driven by the test: `render`
// calls the render callback once with a buffer of the chosen size and the two instants;
// `start_clock` does that from a thread of its own every period; `report` delivers a host error
// (underrun, route change, unplug, permission) as the host's error thread would.
// Lives on: the test's thread; the clock thread calls the render callback. A mutex serialises
// render calls against the stream's release (test code, not the real-time path).
#pragma once

#include "qv/voice_audio/audio_host.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::voice_audio {

class FakeStreamControl {
 public:
  // One render callback into `data` (samples interleaved samples of the stream's format).
  // Returns false once the stream was released.
  bool render_into(void* data, std::size_t samples, Instant callback, Instant playback);
  // One callback of `frames` frames, returned as float samples (f32 streams only).
  [[nodiscard]] std::vector<float> render(std::size_t frames, Instant callback, Instant playback);
  void report(const HostError& error);
  // Calls render every `period` with buffers of `frames` frames and a playback instant `latency`
  // after the callback instant, until stop_clock or the stream's release.
  void start_clock(std::size_t frames, std::chrono::nanoseconds period, std::chrono::nanoseconds latency);
  void stop_clock();

  [[nodiscard]] const StreamFormat& format() const { return format_; }
  [[nodiscard]] bool started() const { return started_.load(); }
  [[nodiscard]] bool released() const;

  FakeStreamControl(StreamFormat format, RenderCallback render, ErrorCallback on_error)
      : format_(format), render_(std::move(render)), on_error_(std::move(on_error)) {}
  ~FakeStreamControl();

 private:
  friend class FakeHost;
  friend class FakeStream;
  void release();

  StreamFormat format_;
  RenderCallback render_;
  ErrorCallback on_error_;
  mutable std::mutex mutex_;  // render calls against release
  bool released_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> clock_running_{false};
  std::thread clock_;
};

class FakeHost : public AudioHost {
 public:
  struct Device {
    std::optional<std::string> uid;
    std::optional<std::string> name;
    bool has_output = true;
    bool has_input = false;
    std::expected<StreamFormat, HostError> output_format = StreamFormat{48000, 2, SampleFormat::F32};
    std::expected<StreamFormat, HostError> input_format = StreamFormat{48000, 1, SampleFormat::F32};
  };

  std::vector<Device> devices_list;
  std::optional<std::size_t> default_output;  // index into devices_list
  std::optional<std::size_t> default_input;
  std::optional<HostError> list_error;
  std::optional<HostError> build_error;
  std::optional<HostError> start_error;

  [[nodiscard]] std::string_view name() const override { return "Fake"; }
  [[nodiscard]] std::optional<HostDevice> default_device(Direction direction) override;
  [[nodiscard]] std::expected<std::vector<HostDevice>, HostError> devices() override;
  [[nodiscard]] std::expected<StreamFormat, HostError> current_format(const HostDevice& device,
                                                                    Direction direction) override;
  [[nodiscard]] std::expected<std::unique_ptr<HostStream>, HostError> build_output_stream(
      const HostDevice& device, const StreamFormat& format, RenderCallback render,
      ErrorCallback on_error) override;

  // The stream built last (empty before the first build).
  [[nodiscard]] std::shared_ptr<FakeStreamControl> stream() const { return stream_; }
  // The uid of the device the last stream was built on.
  [[nodiscard]] const std::optional<std::string>& stream_device() const { return stream_device_; }

 private:
  [[nodiscard]] const Device* find(const HostDevice& device) const;

  std::shared_ptr<FakeStreamControl> stream_;
  std::optional<std::string> stream_device_;
};

}  // namespace qv::voice_audio
