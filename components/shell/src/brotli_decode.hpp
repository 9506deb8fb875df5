// qv/shell/brotli_decode.hpp - decompression of one brotli-compressed asset.
//
// Lives on: any thread (pure function).
// Errors: qv::shell::Error (Code::Io) for a damaged stream or one larger than `max_bytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "qv/shell/error.hpp"

namespace qv::shell {

[[nodiscard]] std::expected<std::string, Error> brotli_decode(std::span<const std::uint8_t> compressed,
                                                              std::size_t max_bytes);

}  // namespace qv::shell
