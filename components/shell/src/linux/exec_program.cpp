// qv/shell/linux/exec_program.cpp - execv with every inherited descriptor closed on exec.
#include "qv/shell/restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::shell {
namespace {

// Where close_range cannot mark them (an older kernel), each open descriptor is marked on its own.
void mark_listed_descriptors() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return;
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= STDERR_FILENO || fd == own) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(listing);
}

}  // namespace

Error exec_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) mark_listed_descriptors();
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return Error{Code::Io, "execv " + program.string() + ": " + std::strerror(errno)};
}

}  // namespace qv::shell
