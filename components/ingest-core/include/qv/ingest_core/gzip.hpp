// qv/ingest_core/gzip.hpp - one gzip member of a document's JSON text.
//
// Deflate at level 6 between a fixed 10-byte header, 1F 8B 08 00 00 00 00 00 00 FF (no flags, no
// modification time, no extra flags, operating system "unknown"), and the trailer with the CRC-32
// and the input length, so equal texts always give equal bytes. The output buffer is first
// reserved at a quarter of the input length.
//
// Lives on: any thread (stateless).
// Errors: qv::ingest_core::Error (Code::Gzip) with the compressor's message.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "qv/ingest_core/error.hpp"

namespace qv::ingest_core {

inline constexpr int kGzipLevel = 6;
inline constexpr std::array<std::uint8_t, 10> kGzipHeader{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> gzip_document(std::string_view json);

}  // namespace qv::ingest_core
