// qv/log/retention.hpp - keeping at most a fixed number of daily log files.
//
// Lives on: the log writer thread (and the setup that builds the writer, before it starts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::log::detail {

inline constexpr std::string_view kLogFilePrefix = "agent.";
inline constexpr std::string_view kLogFileSuffix = ".log";

// "agent.<YYYY-MM-DD>.log" for the UTC day of the instant.
[[nodiscard]] std::string daily_file_name(std::int64_t unix_ms);

// Deletes the oldest log files of the folder (regular files named "agent.*.log", oldest by last
// modification, then by name) until at most `max_files` remain; `current` always stays and counts.
// Other files and folders are never touched; files that cannot be read or deleted are skipped.
void prune_log_files(const std::filesystem::path& folder, std::size_t max_files, const std::filesystem::path& current);

}  // namespace qv::log::detail
