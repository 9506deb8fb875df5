// diagnostics/log_copies.hpp - which log files a bundle carries, and the cleaned copy of each.
//
// The bundle takes the three greatest (by name) regular files of the logs folder whose names are
// valid UTF-8, begin with "agent." and end with ".log" ("agent.log" included), greatest first;
// symbolic links are followed, folders and other files are skipped, and a folder that cannot be
// listed gives no files. Of each file at most its last 10 MiB are copied: a larger file's copy
// starts after the first line break of that tail, so it begins with a whole line (a tail without
// a line break is kept whole); a file of exactly 10 MiB is copied whole. The copy is decoded as
// UTF-8 (invalid bytes become U+FFFD) and every line has the user's folders replaced.
//
// Lives on: the blocking pool (file reads).
// Errors: platform::PlatformError (Io) when a taken file cannot be opened, sized or read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors/platform_error.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::diagnostics {

inline constexpr std::uint64_t kLogTailBytes = 10ULL * 1024 * 1024;
inline constexpr std::size_t kMaxLogFiles = 3;

[[nodiscard]] std::vector<std::filesystem::path> pick_log_files(const std::filesystem::path& logs_dir);

[[nodiscard]] std::expected<std::string, platform::PlatformError> log_copy(const std::filesystem::path& file,
                                                                           const log::PathRedactor& paths);

}  // namespace qv::app::diagnostics
