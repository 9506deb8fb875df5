// qv/log/init_logging.cpp - the once-per-process installation of the file sink.
#include "qv/log/init_logging.hpp"

#include <atomic>
#include <utility>

namespace qv::log {
namespace {

// Set by the first successful `init_logging`; the process-wide default is chosen once.
std::atomic<bool>& default_installed() {
  static std::atomic<bool> installed{false};
  return installed;
}

}  // namespace

LogGuard::LogGuard(std::shared_ptr<FileSink> sink) : sink_(std::move(sink)) {}

LogGuard::~LogGuard() {
  // Null once the sink has been moved to another guard, so only the guard that still holds it
  // stops it.
  if (sink_) sink_->stop();
}

LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  // Without this check, a self-move would stop the sink that the guard is meant to keep running.
  if (this == &other) return *this;
  if (sink_) sink_->stop();
  sink_ = std::move(other.sink_);
  return *this;
}

std::expected<LogGuard, Error> init_logging(const std::filesystem::path& logs_dir) {
  // The empty clock and opener make `FileSink::start` use the system clock and the real file
  // system.
  return init_logging(FileSinkOptions{
      .folder = logs_dir, .user_folders = UserFolders::from_environment(), .now_unix_ms = {}, .files = {}});
}

std::expected<LogGuard, Error> init_logging(FileSinkOptions options) {
  std::expected<std::shared_ptr<FileSink>, Error> sink = FileSink::start(std::move(options));
  if (!sink) return std::unexpected(sink.error());
  bool expected = false;
  // Claimed only after a successful start, so a failed start can be tried again. A caller that
  // loses here drops its new sink, whose destructor joins the writer.
  if (!default_installed().compare_exchange_strong(expected, true)) {
    return std::unexpected(Error{Code::AlreadyInstalled, "a global default trace dispatcher has already been set"});
  }
  set_sink(*sink);
  return LogGuard(std::move(*sink));
}

}  // namespace qv::log
