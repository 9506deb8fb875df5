// qv/voice_runtime/attest/digest.hpp - SHA-256, HMAC-SHA256, hex forms and the constant-time compare.
//
// Lives on: any thread (pure functions; sha256_file reads the named file).
// Errors: qv::voice_core::VoiceError (Io) from sha256_file.
#pragma once

#include "qv/voice_core/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

using Key32 = std::array<std::uint8_t, 32>;

[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);
// Lower-case hex SHA-256 of the bytes.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);
// The file read in 64 KiB blocks; Io with the system's text when it cannot be opened or read.
[[nodiscard]] std::expected<std::string, voice_core::VoiceError> sha256_file(const std::filesystem::path& path);
[[nodiscard]] Key32 hmac_sha256(const Key32& key, std::string_view message);
// White space trimmed, then exactly 64 hex digits of either case.
[[nodiscard]] std::optional<Key32> parse_hex32(std::string_view text);
// Compares every byte whatever the first difference; false for different lengths.
[[nodiscard]] bool macs_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
[[nodiscard]] bool macs_equal(std::string_view a, std::string_view b);

}  // namespace qv::voice_runtime
