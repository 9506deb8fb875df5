// tests/e2e/monitor_recording.cpp - reading the monitor's recording while parec writes it.
#include "tests/e2e/monitor_recording.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

namespace qv::app::main::e2e {
namespace {

using std::chrono::milliseconds;

// The samples of the file from `first` to its current end.
std::vector<std::int16_t> read_from(const std::filesystem::path& file, std::uint64_t first) {
  // Opening at the end makes tellg the file's size. A file that parec has not created yet reads as
  // no samples, so callers can poll before the recording exists.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The whole-number division leaves out a sample of which only one byte is written so far: 7
  // bytes count as 3 samples, and the fourth is picked up by a later read.
  const auto end = static_cast<std::uint64_t>(in.tellg()) / sizeof(std::int16_t);
  if (end <= first) return {};
  std::vector<std::int16_t> samples(end - first);
  in.seekg(static_cast<std::streamoff>(first * sizeof(std::int16_t)));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  // Keeps only the samples the stream really delivered, so a short read leaves no zeros at the end
  // that would pass for silence.
  samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
  return samples;
}

// Full scale is 1: a sample of 16384 gives 0.5 and -32768 gives 1.0. The conversion to float comes
// first, because 32768 does not fit in 16 bits.
float level(std::int16_t sample) { return std::fabs(static_cast<float>(sample) / 32768.0F); }

}  // namespace

// A file that cannot be measured, such as one not created yet, counts as empty instead of
// throwing.
std::uint64_t MonitorRecording::samples() const {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(file_, error);
  return error ? 0 : bytes / sizeof(std::int16_t);
}

MonitorRecording::Mark MonitorRecording::mark() const {
  // The time is noted before the length, so every sample past the mark was written after `at`.
  const Clock::time_point at = Clock::now();
  return {samples(), at};
}

std::optional<MonitorRecording::Clock::time_point> MonitorRecording::first_loud_after(const Mark& from, float threshold,
                                                                                     milliseconds deadline) const {
  const Clock::time_point end = Clock::now() + deadline;
  // Samples up to the mark are never looked at, so sound from before it cannot be taken for the
  // answer.
  std::uint64_t looked = from.samples;
  while (Clock::now() < end) {
    const Clock::time_point seen = Clock::now();
    const std::vector<std::int16_t> fresh = read_from(file_, looked);
    const auto loud = std::find_if(fresh.begin(), fresh.end(), [&](std::int16_t s) { return level(s) >= threshold; });
    if (loud != fresh.end()) {
      // Played as many samples before `seen` as the file holds after it.
      const auto after = static_cast<double>(fresh.end() - loud);
      // With 480 samples from the loud one to the end at 48000 Hz, it was played 10 ms before
      // `seen`. The sum is done in double seconds, then cut to the clock's whole ticks.
      return seen - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after / rate_hz_));
    }
    // Moves on by what was read, not by the file's present length, so samples written since the
    // read are looked at next time and none is skipped.
    looked += fresh.size();
    std::this_thread::sleep_for(milliseconds(5));
  }
  return std::nullopt;
}

bool MonitorRecording::wait_silent_tail(milliseconds quiet, float threshold, milliseconds deadline) const {
  const Clock::time_point end = Clock::now() + deadline;
  // 300 ms at 48000 Hz is 14400 samples. Multiplying before dividing keeps rates that are no
  // multiple of 1000 from being cut short.
  const auto span = static_cast<std::uint64_t>(quiet.count()) * rate_hz_ / 1000;
  while (Clock::now() < end) {
    const std::uint64_t total = samples();
    // A recording shorter than the asked stretch is not judged yet, and the check keeps `total -
    // span` from wrapping below zero.
    if (total >= span) {
      const std::vector<std::int16_t> tail = read_from(file_, total - span);
      if (std::none_of(tail.begin(), tail.end(), [&](std::int16_t s) { return level(s) >= threshold; })) return true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

// Reads the file from its start on each call; an empty or missing recording gives 0.
float MonitorRecording::peak() const {
  float highest = 0.0F;
  for (const std::int16_t s : read_from(file_, 0)) highest = std::max(highest, level(s));
  return highest;
}

}  // namespace qv::app::main::e2e
