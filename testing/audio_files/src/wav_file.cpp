// qv/testing/wav_file.cpp - the canonical PCM WAV layout.
#include "qv/testing/wav_file.hpp"

#include <cstring>

namespace qv::testing {

// Builds the whole file in one buffer sized up front, then fills the fixed header offsets and
// copies the samples behind them. Three samples give 50 bytes, with 42 in the RIFF size and 6 in
// the data size.
std::vector<std::byte> pcm16_wav(std::uint32_t rate_hz, std::uint16_t channels,
                                 std::span<const std::int16_t> samples) {
  std::vector<std::byte> out(44 + samples.size() * 2);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
  std::memcpy(out.data(), "RIFF", 4);
  put32(4, static_cast<std::uint32_t>(36 + samples.size() * 2));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, channels);
  put32(24, rate_hz);
  put32(28, rate_hz * channels * 2);
  put16(32, static_cast<std::uint16_t>(channels * 2));
  put16(34, 16);
  std::memcpy(out.data() + 36, "data", 4);
  put32(40, static_cast<std::uint32_t>(samples.size() * 2));
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!samples.empty()) std::memcpy(out.data() + 44, samples.data(), samples.size() * 2);
  return out;
}

}  // namespace qv::testing
