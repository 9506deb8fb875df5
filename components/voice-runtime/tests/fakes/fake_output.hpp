// tests/fakes/fake_output.hpp - a scripted audio output and the factory that opens it.
//
// What every output opened by one factory did goes to a shared `OutputLog` (writes, volumes,
// flushes, stops), so a test can read it after the output is gone. The script says whether a
// flushed output becomes idle, whether it tells a played-frame count and whether that count
// moves, and which errors writes and the stream report.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qv/voice_runtime/arbiter.hpp"

namespace qv::voice_runtime::fakes {

struct OutputScript {
  bool idle_after_flush = true;
  bool counts_frames = true;
  bool frames_move = true;
  std::optional<voice_core::VoiceError> open_error;
  std::optional<voice_core::VoiceError> write_error;
  std::optional<voice_core::VoiceError> stream_error;
};

struct OutputLog {
  mutable std::mutex mutex;
  OutputScript script;
  int opens = 0;
  std::vector<std::size_t> writes;  // samples per write, every output of the factory
  std::vector<float> volumes;
  int flushes = 0;
  int stops = 0;

  [[nodiscard]] std::size_t write_count() const {
    std::lock_guard lock(mutex);
    return writes.size();
  }
};

class FakeOutput final : public voice_audio::AudioOutput {
 public:
  explicit FakeOutput(std::shared_ptr<OutputLog> log) : log_(std::move(log)) {}

  std::expected<void, voice_core::VoiceError> write(std::span<const float> samples, std::uint32_t) override {
    std::lock_guard lock(log_->mutex);
    if (log_->script.write_error) {
      return std::unexpected(*log_->script.write_error);
    }
    log_->writes.push_back(samples.size());
    flushed_ = false;
    return {};
  }
  std::expected<void, voice_core::VoiceError> flush() override {
    std::lock_guard lock(log_->mutex);
    ++log_->flushes;
    flushed_ = true;
    return {};
  }
  void stop() override {
    std::lock_guard lock(log_->mutex);
    ++log_->stops;
  }
  [[nodiscard]] bool is_idle() const override {
    std::lock_guard lock(log_->mutex);
    return flushed_ && log_->script.idle_after_flush;
  }
  void set_volume(float volume) override {
    std::lock_guard lock(log_->mutex);
    log_->volumes.push_back(volume);
  }
  [[nodiscard]] std::optional<voice_core::VoiceError> stream_error() const override {
    std::lock_guard lock(log_->mutex);
    return log_->script.stream_error;
  }
  [[nodiscard]] std::optional<std::uint64_t> played_frames() const override {
    std::lock_guard lock(log_->mutex);
    if (!log_->script.counts_frames) {
      return std::nullopt;
    }
    if (log_->script.frames_move) {
      ++frames_;
    }
    return frames_;
  }
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> playing_since() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> ends_at() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::chrono::duration<double>> latency() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::uint32_t> sample_rate() const override { return 48000; }

 private:
  std::shared_ptr<OutputLog> log_;
  bool flushed_ = false;
  mutable std::uint64_t frames_ = 0;
};

inline OutputFactory fake_output_factory(std::shared_ptr<OutputLog> log) {
  return [log]() -> std::expected<OutputHandle, voice_core::VoiceError> {
    std::lock_guard lock(log->mutex);
    if (log->script.open_error) {
      return std::unexpected(*log->script.open_error);
    }
    ++log->opens;
    return std::make_unique<FakeOutput>(log);
  };
}

}  // namespace qv::voice_runtime::fakes
