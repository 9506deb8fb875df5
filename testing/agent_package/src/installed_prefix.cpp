// testing/installed_prefix.cpp - a versioned prefix, and a folder nobody may write into.
#include "qv/testing/installed_prefix.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag; false when the file system or the rights refuse it.
bool set_immutable(const fs::path& folder, bool on) {
  // O_DIRECTORY makes the open fail for anything but a folder.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the immutable bit changes and the others are
  // kept.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

fs::path lay_out_prefix(const fs::path& prefix, std::string_view version, std::string_view program) {
  const fs::path root = prefix / "lib" / "quorvane";
  const fs::path folder = root / "versions" / version;
  fs::create_directories(folder / "bin");
  const fs::path executable = folder / "bin" / "quorvane-agent";
  {
    // The block closes the stream, and so flushes the program, before its mode is set.
    std::ofstream out(executable, std::ios::binary | std::ios::trunc);
    out.write(program.data(), static_cast<std::streamsize>(program.size()));
    if (!out) throw std::runtime_error("cannot write " + executable.string());
  }
  fs::permissions(executable, fs::perms(0755));
  // The target is relative to the link's own folder, so the prefix can be moved. An existing link
  // makes this throw, so a prefix can be laid out only once.
  fs::create_symlink("versions/" + std::string(version), root / "current");
  fs::create_directories(prefix / "bin");
  fs::create_symlink("../lib/quorvane/current/bin/quorvane-agent", prefix / "bin" / "quorvane-agent");
  return executable;
}

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
  fs::permissions(folder_, fs::perms(0555));
  // Root is not held back by mode 0555, so it needs the immutable flag as well.
  if (::geteuid() == 0 && !set_immutable(folder_, true)) {
    // The destructor does not run when a constructor throws, so the mode is restored here.
    fs::permissions(folder_, fs::perms(0755));
    throw std::runtime_error("cannot make " + folder_.string() + " read-only for root");
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  // The flag must go first, because an immutable folder refuses the change of mode.
  if (::geteuid() == 0) set_immutable(folder_, false);
  std::error_code ignored;
  fs::permissions(folder_, fs::perms(0755), ignored);
}

}  // namespace qv::testing
