// qv/log/linux/system_log_file.cpp - log files over POSIX descriptors opened for appending.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "qv/log/log_file.hpp"

namespace qv::log {
namespace {

// Appends log bytes straight to a POSIX descriptor, with no buffer in between. The opener turns a
// path into a descriptor or an error, and the file object then owns that descriptor and closes it
// when destroyed. Copying is ruled out because two owners would close the same descriptor twice.
class SystemLogFile final : public LogFile {
 public:
  explicit SystemLogFile(int fd) : fd_(fd) {}
  ~SystemLogFile() override { ::close(fd_); }
  SystemLogFile(const SystemLogFile&) = delete;
  SystemLogFile& operator=(const SystemLogFile&) = delete;

  void append(std::string_view bytes) override {
    while (!bytes.empty()) {
      // `write` may take only a part: if 60 of 100 bytes are accepted, the next round sends the
      // other 40.
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      // Any other failure, such as a full disk, drops the rest of `bytes` without a report.
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  int fd_;
};

class SystemLogFileOpener final : public LogFileOpener {
 public:
  std::expected<std::unique_ptr<LogFile>, Error> open_append(const std::filesystem::path& path) override {
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor out
    // of programs this process executes. The mode 0600 applies only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      return std::unexpected(Error{
          Code::OpenFile, path.filename().string() + ": " + std::error_code(errno, std::generic_category()).message()});
    }
    return std::make_unique<SystemLogFile>(fd);
  }
};

}  // namespace

std::shared_ptr<LogFileOpener> system_log_files() { return std::make_shared<SystemLogFileOpener>(); }

}  // namespace qv::log
