// qv/log/log_file.hpp - the port through which the log writer reaches its files.
//
// The daily file writer opens one file per day for appending and writes whole batches of lines to
// it. `system_log_files()` is the real file system; tests give their own opener to see what is
// written or to hold the writer still.
//
// Lives on: the log writer thread ("tracing-appender"); an opener may be shared, a file is used by
// that thread only.
// Errors: qv::log::Error (Code::OpenFile) from `open_append`.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "qv/log/error.hpp"

namespace qv::log {

class LogFile {
 public:
  virtual ~LogFile() = default;
  // Writes all of `bytes` at the end of the file. A failed write loses those bytes; the writer goes on.
  virtual void append(std::string_view bytes) = 0;
};

class LogFileOpener {
 public:
  virtual ~LogFileOpener() = default;
  // Opens the file for appending, creating it when it does not exist.
  [[nodiscard]] virtual std::expected<std::unique_ptr<LogFile>, Error> open_append(
      const std::filesystem::path& path) = 0;
};

// Files of the file system, created with permissions 0600.
[[nodiscard]] std::shared_ptr<LogFileOpener> system_log_files();

}  // namespace qv::log
