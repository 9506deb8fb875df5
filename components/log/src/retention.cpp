// qv/log/retention.cpp - daily file names and pruning of old log files.
#include "retention.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "qv/text/time_format.hpp"

namespace qv::log::detail {
namespace {

// Names the daily log files and deletes the oldest ones in a folder. Pruning collects matching
// regular files other than the current one, sorts them by age and removes the surplus from the
// front. Errors are not reported to the caller.
struct OldFile {
  std::filesystem::file_time_type modified;
  std::filesystem::path path;
};

bool is_log_file_name(const std::string& name) {
  // The length check stops prefix and suffix from sharing the dot: "agent.log" has 9 bytes, fewer
  // than 6 + 4.
  return name.size() >= kLogFilePrefix.size() + kLogFileSuffix.size() && name.starts_with(kLogFilePrefix) &&
         name.ends_with(kLogFileSuffix);
}

}  // namespace

std::string daily_file_name(std::int64_t unix_ms) {
  std::string name(kLogFilePrefix);
  name += text::format_utc_date(unix_ms);
  name += kLogFileSuffix;
  return name;
}

void prune_log_files(const std::filesystem::path& folder, std::size_t max_files, const std::filesystem::path& current) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return;
  std::vector<OldFile> others;
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::filesystem::path name = entry.path().filename();
    if (!is_log_file_name(name.string()) || name == current.filename()) continue;
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error)) continue;
    const std::filesystem::file_time_type modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    others.push_back({modified, entry.path()});
  }
  // The current file takes one place, so a limit of 14 leaves 13 others. Zero is handled apart
  // because 0 - 1 would wrap to a huge unsigned number.
  const std::size_t keep_others = max_files == 0 ? 0 : max_files - 1;
  if (others.size() <= keep_others) return;
  std::ranges::sort(others, [](const OldFile& a, const OldFile& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.path < b.path;
  });
  const std::size_t excess = others.size() - keep_others;
  for (std::size_t i = 0; i < excess; ++i) std::filesystem::remove(others[i].path, error);
}

}  // namespace qv::log::detail
