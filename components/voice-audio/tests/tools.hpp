// tools.hpp - helpers of the voice-audio tests: running the tools that make test files, reading
// them back, and measuring tones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::voice_audio::test {

// Runs a program (found on PATH) with its arguments and waits; returns its exit status.
int run(const std::vector<std::string>& argv);
bool have_program(const std::string& name);

std::vector<std::byte> read_bytes(const std::filesystem::path& path);
// A raw file of native 32-bit floats.
std::vector<float> read_f32(const std::filesystem::path& path);
// A raw file of little-endian signed 16-bit samples, as floats in [-1, 1).
std::vector<float> read_s16(const std::filesystem::path& path);

std::vector<float> sine(double frequency_hz, std::uint32_t rate_hz, std::size_t frames, float amplitude);

// Root mean square level in dB relative to full scale.
double rms_db(const std::vector<float>& samples, std::size_t from = 0);
// Frequency from rising zero crossings over the samples after `from`.
double zero_crossing_hz(const std::vector<float>& samples, std::uint32_t rate_hz, std::size_t from = 0);

// The frequency in [lo_hz, hi_hz] (0.5 Hz steps) with the most power, by Goertzel's filter;
// a short gap in the signal does not move it.
double peak_hz(const std::vector<float>& samples, std::uint32_t rate_hz, double lo_hz, double hi_hz);
// The median of the levels of 10 ms blocks, in dB: a gap does not pull it down.
double median_block_db(const std::vector<float>& samples, std::uint32_t rate_hz);

}  // namespace qv::voice_audio::test
