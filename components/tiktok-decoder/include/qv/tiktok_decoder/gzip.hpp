// qv/tiktok_decoder/gzip.hpp - inflating a gzip payload of a push frame, with a size cap.
//
// Frames come from a web page, so their payloads are not trusted: inflation stops with an error
// once the output would pass `max_bytes` (16 MiB by default), instead of growing without bound.
// The caller's buffer is scratch space that starts at 32 KiB and doubles as needed (to at most
// one byte past the cap); it keeps its size for the next frame, so a frame costs no allocation
// and no clearing once the buffer is large enough. One gzip member is read to its end; bytes
// after it are ignored. A member that fits the buffer as it is is inflated in one go (libdeflate);
// zlib's stream inflates the others and gives every error.
//
// Lives on: any thread (stateless; the caller owns the buffer).
// Errors: qv::tiktok_decoder::Error (Code::InvalidGzip) with zlib's text, "flujo incompleto", or
// "más de 16777216 bytes descomprimidos".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "qv/tiktok_decoder/error.hpp"
#include "qv/tiktok_decoder/wire_reader.hpp"

namespace qv::tiktok_decoder {

inline constexpr std::size_t kMaxInflatedBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kInitialInflateBytes = std::size_t{32} * 1024;

// At least two bytes, beginning with the gzip magic 0x1F 0x8B.
[[nodiscard]] bool is_gzip(ByteView bytes) noexcept;

// Inflates `input` into `buffer` and returns the inflated bytes, a view into `buffer`.
[[nodiscard]] std::expected<ByteView, Error> inflate_gzip(ByteView input, std::vector<std::uint8_t>& buffer,
                                                          std::size_t max_bytes = kMaxInflatedBytes);

}  // namespace qv::tiktok_decoder
