// diagnostics/linux/new_file.cpp - exclusive creation, fsync and a no-replace rename.
#include "diagnostics/linux/new_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::app::diagnostics {
namespace {

// Publishes bytes under a new name in two stages. write_new_file fills and flushes a part file
// through Descriptor and write_all, then move_without_replacing gives it the final name by the
// strongest method the file system supports. Errors travel as errno values and become text through
// system_text, so errno must be read before another call can change it.
std::string system_text(int error) { return std::strerror(error); }

// Closes the descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the outcome (a delayed write error shows here).
  [[nodiscard]] int close_now() {
    const int result = ::close(fd_);
    // Marks the descriptor as closed even on failure, so the destructor cannot close a number the
    // system has since handed out again.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// write may accept fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the
// remaining 6.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

// Moves `part` to `final_path` unless that name exists: 0, EEXIST or another errno.
int move_without_replacing(const char* part, const char* final_path) {
  if (::renameat2(AT_FDCWD, part, AT_FDCWD, final_path, RENAME_NOREPLACE) == 0) return 0;
  if (!unsupported(errno)) return errno;
  // link fails with EEXIST when the target name exists, so this path does not replace a file
  // either.
  if (::link(part, final_path) == 0) {
    ::unlink(part);
    return 0;
  }
  // EPERM is how link reports a file system without hard links; other errors, EEXIST included, go
  // back to the caller.
  if (errno != EPERM && !unsupported(errno)) return errno;
  struct stat existing {};
  if (::lstat(final_path, &existing) == 0) return EEXIST;
  if (::rename(part, final_path) == 0) return 0;
  return errno;
}

}  // namespace

std::filesystem::path part_path_for(const std::filesystem::path& final_path) {
  std::filesystem::path part = final_path;
  part += ".part";
  return part;
}

std::expected<NewFileOutcome, std::string> write_new_file(const std::filesystem::path& final_path,
                                                          std::string_view bytes) {
  struct stat existing {};
  // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
  if (::lstat(final_path.c_str(), &existing) == 0) return NewFileOutcome::NameTaken;
  const std::filesystem::path part = part_path_for(final_path);
  Descriptor file(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file.get() < 0) {
    // The part file belongs to someone else, so it is left in place rather than unlinked.
    if (errno == EEXIST) return NewFileOutcome::NameTaken;
    return std::unexpected(system_text(errno));
  }
  // The mode given to open() passes through the process mask; the bundle must be exactly 0600.
  std::expected<void, std::string> done =
      ::fchmod(file.get(), 0600) == 0 ? std::expected<void, std::string>{} : std::unexpected(system_text(errno));
  if (done) done = write_all(file.get(), bytes);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (done && ::fsync(file.get()) != 0) done = std::unexpected(system_text(errno));
  // Closes even after an earlier failure, but keeps the first error as the one reported.
  if (file.close_now() != 0 && done) done = std::unexpected(system_text(errno));
  if (!done) {
    ::unlink(part.c_str());
    return std::unexpected(done.error());
  }
  const int moved = move_without_replacing(part.c_str(), final_path.c_str());
  if (moved == 0) return NewFileOutcome::Written;
  ::unlink(part.c_str());
  if (moved == EEXIST) return NewFileOutcome::NameTaken;
  return std::unexpected(system_text(moved));
}

}  // namespace qv::app::diagnostics
