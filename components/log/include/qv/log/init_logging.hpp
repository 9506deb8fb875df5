// qv/log/init_logging.hpp - setting up the process's log file once, at start-up.
//
// `init_logging` starts a `FileSink` in the logs folder with the user's folders read from the
// environment at that moment, and makes it the process's default sink. It succeeds once per
// process: a later call fails with Code::AlreadyInstalled ("a global default trace dispatcher has
// already been set") and leaves the first sink in place. The returned guard keeps lines flowing;
// destroying it writes the pending lines and stops the writer thread, after which lines are
// dropped. Start-up keeps the guard for the life of the process.
//
//   std::expected<qv::log::LogGuard, qv::log::Error> logging = qv::log::init_logging(logs_dir);
//   if (!logging) { /* run without a log file */ }
//
// Lives on: the start-up thread (init and the guard's destruction).
// Errors: qv::log::Error: CreateFolder, OpenFile, AlreadyInstalled; ThreadSpawn, on which start-up stops.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include "qv/log/error.hpp"
#include "qv/log/file_sink.hpp"

namespace qv::log {

class LogGuard {
 public:
  explicit LogGuard(std::shared_ptr<FileSink> sink);
  ~LogGuard();
  LogGuard(LogGuard&& other) noexcept = default;
  LogGuard& operator=(LogGuard&& other) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;

  [[nodiscard]] FileSink& sink() const { return *sink_; }

 private:
  std::shared_ptr<FileSink> sink_;
};

[[nodiscard]] std::expected<LogGuard, Error> init_logging(const std::filesystem::path& logs_dir);

// The same with a given clock, file opener or folder values; `options.user_folders` is used as given.
[[nodiscard]] std::expected<LogGuard, Error> init_logging(FileSinkOptions options);

}  // namespace qv::log
