// live_profiles/services/profile_file.hpp - the sealed profile file: writing and reading it.
//
// Layout: "QVNPRF", the bytes 0x00 0x01, a 12-byte random nonce, then the AES-256-GCM seal
// (ciphertext and 16-byte tag; the eight header bytes are the associated data) of the compact
// JSON document compressed as raw DEFLATE (level 6, 32 KiB window). The key is one 32-byte value
// for every installation, so a file exported on one computer opens on any other: it detects
// damage but is no secret. The agent's key is a build setting (QV_PROFILE_FILE_KEY); tests pass
// their own. Reading refuses anything but a regular file, files above 524288 bytes ("size"),
// reads at most that many, and stops the inflater after 524289 bytes ("size"); every other
// decoding failure is "format".
//
// Lives on: any thread (pure functions; `read_profile_file` blocks on the file system).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

inline constexpr std::size_t kProfileFileMaxBytes = 524'288;
inline constexpr std::size_t kProfileFileOverhead = 36;  // header, nonce and tag
inline constexpr std::string_view kProfileFileExtension = "quorvane";

using ProfileFileKey = std::array<std::uint8_t, 32>;

// The agent's key, from the build setting.
[[nodiscard]] const ProfileFileKey& agent_profile_file_key();

// Why a file could not be read or decoded: "read", "size" or "format".
struct FileReason {
  std::string reason;
};

// Seals `document` (compact JSON) with a fresh nonce; fails only when OpenSSL or zlib fail.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> seal_profile(const json::Value& document,
                                                                                 const ProfileFileKey& key);
// The same for a document already written as text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> seal_profile_text(std::string_view text,
                                                                                      const ProfileFileKey& key);
// Opens a file's bytes into its document (an object).
[[nodiscard]] std::expected<json::Value, FileReason> open_profile(std::span<const std::uint8_t> bytes,
                                                                  const ProfileFileKey& key);
// The bytes of a regular file of at most kProfileFileMaxBytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReason> read_profile_file(const std::filesystem::path& path);
// Writes "<path>.tmp", flushes it to disk and renames it over `path`; the system's text on failure.
[[nodiscard]] std::expected<void, std::string> write_profile_file(const std::filesystem::path& path,
                                                                  std::span<const std::uint8_t> bytes);

// The export's default file name: letters, digits, "-" and space kept, the rest "_", trimmed,
// then ".quorvane".
[[nodiscard]] std::string default_export_name(std::string_view profile_name);

}  // namespace qv::app::live_profiles
