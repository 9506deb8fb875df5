// tests/e2e/monitor_recording.hpp - what parec recorded from a null sink's monitor, read as it grows.
//
// The recording is mono signed 16-bit at a known rate (PulseDaemon::record). parec writes the
// monitor's samples as the sink plays them, so the file's length at a moment stands for that
// moment: `mark` notes the length and the time, and `first_loud_after` looks for the first sample
// past a mark whose level reaches a threshold and says when it was played, counted back from the
// moment it was seen in the file (the recording's own 20 ms latency makes that a little late,
// never early). `silent_tail` tells whether the last stretch of the file is quiet.
//
// Lives on: the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qv::app::main::e2e {

class MonitorRecording {
 public:
  using Clock = std::chrono::steady_clock;

  struct Mark {
    std::uint64_t samples = 0;
    Clock::time_point at;
  };

  MonitorRecording(std::filesystem::path file, unsigned rate_hz) : file_(std::move(file)), rate_hz_(rate_hz) {}

  [[nodiscard]] Mark mark() const;
  // When the first sample at or past `from` whose level is at least `threshold` (0..1) was
  // played; nothing when none reaches it within `deadline` (the file is read again every 5 ms).
  [[nodiscard]] std::optional<Clock::time_point> first_loud_after(const Mark& from, float threshold,
                                                                 std::chrono::milliseconds deadline) const;
  // Waits until the last `quiet` of the recording stays below `threshold`; false at `deadline`.
  [[nodiscard]] bool wait_silent_tail(std::chrono::milliseconds quiet, float threshold,
                                      std::chrono::milliseconds deadline) const;
  // The highest level of the whole recording.
  [[nodiscard]] float peak() const;

 private:
  [[nodiscard]] std::uint64_t samples() const;

  std::filesystem::path file_;
  unsigned rate_hz_;
};

}  // namespace qv::app::main::e2e
