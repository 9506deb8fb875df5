// qv/log/rolling_file.hpp - the day's log file: "agent.<YYYY-MM-DD>.log", a new one each UTC day.
//
// A line goes to the file of the UTC day on which it was emitted; the first line of a later day
// opens that day's file and prunes the folder to the retention limit. A line emitted before the
// current day (emitters race by a few microseconds) stays in the current file. When the new day's
// file cannot be opened, lines keep going to the previous one.
//
// Lives on: the log writer thread once built.
// Errors: qv::log::Error from `open` (folder or file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "line_queue.hpp"
#include "qv/log/error.hpp"
#include "qv/log/log_file.hpp"

namespace qv::log::detail {

class RollingFile {
 public:
  // Creates the folder (0700), opens the file of `now_unix_ms`'s day for appending and prunes.
  [[nodiscard]] static std::expected<RollingFile, Error> open(std::filesystem::path folder,
                                                              std::shared_ptr<LogFileOpener> opener,
                                                              std::size_t max_files, std::int64_t now_unix_ms);

  // Appends the lines in order, one write per file.
  void write(std::span<const QueuedLine> lines);

 private:
  RollingFile(std::filesystem::path folder, std::shared_ptr<LogFileOpener> opener, std::size_t max_files,
              std::unique_ptr<LogFile> file, std::int64_t day);

  void flush_pending();
  void rotate_to(std::int64_t day, std::int64_t unix_ms);

  std::filesystem::path folder_;
  std::shared_ptr<LogFileOpener> opener_;
  std::size_t max_files_;
  std::unique_ptr<LogFile> file_;
  std::int64_t day_;
  std::string pending_;
};

}  // namespace qv::log::detail
