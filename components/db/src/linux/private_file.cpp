// qv/db/linux/private_file.cpp - open(2) with O_CREAT and mode 0600, fchmod of an existing file.
#include "private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qv::db::detail {

// Opens or creates the file without truncating it, then corrects the permissions through the same
// descriptor, so the check and the change concern one file even if the path is replaced meanwhile.
std::expected<void, Error> create_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return std::unexpected(Error{Code::Io, file.string() + ": " + std::generic_category().message(errno)});
  }
  struct stat status{};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    // errno is copied at once because the close() below may overwrite it before the message is
    // built.
    error = errno;
  } else if (status.st_uid == ::geteuid() && (status.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
             ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    error = errno;
  }
  ::close(fd);
  if (error != 0) return std::unexpected(Error{Code::Io, file.string() + ": " + std::generic_category().message(error)});
  return {};
}

}  // namespace qv::db::detail
