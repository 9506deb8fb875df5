// qv/log/rolling_file.cpp - daily rotation of the log file.
#include "rolling_file.hpp"

#include <utility>

#include "qv/log/private_folder.hpp"
#include "retention.hpp"

namespace qv::log::detail {
namespace {

// Sends queued lines to the log file of their UTC day. The write method gathers text in pending_
// and hands it to the open file in chunks; a line of a later day first flushes what is pending,
// then rotates. The current day only moves forward, and the object holds no lock, so calls to
// write must not overlap.
constexpr std::int64_t kDayMs = 86'400'000;
// Lines are gathered into writes of about this size.
constexpr std::size_t kWriteChunkBytes = 1 << 20;

// The UTC day number; instants before 1970 round down like any other.
std::int64_t day_of(std::int64_t unix_ms) {
  const std::int64_t day = unix_ms / kDayMs;
  // Division truncates toward zero: for -1 ms the quotient is 0 and the remainder -1, so the day
  // becomes -1.
  return (unix_ms % kDayMs < 0) ? day - 1 : day;
}

}  // namespace

std::expected<RollingFile, Error> RollingFile::open(std::filesystem::path folder, std::shared_ptr<LogFileOpener> opener,
                                                    std::size_t max_files, std::int64_t now_unix_ms) {
  if (std::expected<void, std::string> created = create_private_folder(folder); !created) {
    return std::unexpected(Error{Code::CreateFolder, created.error()});
  }
  const std::filesystem::path path = folder / daily_file_name(now_unix_ms);
  std::expected<std::unique_ptr<LogFile>, Error> file = opener->open_append(path);
  if (!file) return std::unexpected(file.error());
  // Pruning waits until the file is open, so a failed open deletes no old logs.
  prune_log_files(folder, max_files, path);
  return RollingFile(std::move(folder), std::move(opener), max_files, std::move(*file), day_of(now_unix_ms));
}

RollingFile::RollingFile(std::filesystem::path folder, std::shared_ptr<LogFileOpener> opener, std::size_t max_files,
                         std::unique_ptr<LogFile> file, std::int64_t day)
    : folder_(std::move(folder)),
      opener_(std::move(opener)),
      max_files_(max_files),
      file_(std::move(file)),
      day_(day) {}

void RollingFile::write(std::span<const QueuedLine> lines) {
  for (const QueuedLine& line : lines) {
    if (const std::int64_t day = day_of(line.ts_unix_ms); day > day_) {
      // Text still pending belongs to the earlier day and must reach its file before file_ is
      // replaced.
      flush_pending();
      rotate_to(day, line.ts_unix_ms);
    }
    pending_ += line.text;
    if (pending_.size() >= kWriteChunkBytes) flush_pending();
  }
  flush_pending();
}

void RollingFile::flush_pending() {
  if (pending_.empty()) return;
  file_->append(pending_);
  pending_.clear();
}

void RollingFile::rotate_to(std::int64_t day, std::int64_t unix_ms) {
  // Set before the open is tried: after a failure, further lines of this day do not try again, and
  // the next attempt comes with a later day.
  day_ = day;
  const std::filesystem::path path = folder_ / daily_file_name(unix_ms);
  std::expected<std::unique_ptr<LogFile>, Error> file = opener_->open_append(path);
  if (!file) return;
  file_ = std::move(*file);
  prune_log_files(folder_, max_files_, path);
}

}  // namespace qv::log::detail
