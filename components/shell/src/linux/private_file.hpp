// qv/shell/private_file.hpp - small secrets on disk: random tokens and files only the user reads.
//
// Lives on: any thread (functions).
// Errors: qv::shell::Error (Code::Io) with the system's text.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "qv/shell/error.hpp"

namespace qv::shell {

// The random bytes of the shell's bridge tokens.
inline constexpr std::size_t kTokenBytes = 32;

// An Io error: what failed, then the system's text for `err`.
[[nodiscard]] Error system_error(std::string_view what, int err);

// `bytes` random bytes from the kernel, as lower-case hex.
[[nodiscard]] std::expected<std::string, Error> random_hex_token(std::size_t bytes);

// Writes `content` to "<path>.tmp" created with mode 0600, then renames it over `path`.
[[nodiscard]] std::expected<void, Error> write_private_file(const std::filesystem::path& path, std::string_view content);

}  // namespace qv::shell
