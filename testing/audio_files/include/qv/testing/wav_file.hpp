// qv/testing/wav_file.hpp - a PCM WAV file in memory, for audio tests and benchmarks.
//
// The canonical 44-byte header (RIFF, "fmt " chunk of 16 bytes, "data") followed by the samples,
// interleaved, little-endian signed 16-bit.
// Lives on: any thread (pure function).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::testing {

[[nodiscard]] std::vector<std::byte> pcm16_wav(std::uint32_t rate_hz, std::uint16_t channels,
                                               std::span<const std::int16_t> samples);

}  // namespace qv::testing
