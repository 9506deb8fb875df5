// updates_core/src/linux/durable_files.cpp - synced paths, fresh names and the write probe.
#include "linux/durable_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace qv::updates_core::detail {

// Turns file-system calls into SelfUpdateError values that name the path and the errno text.
// Callers pass the errno in, so it must be captured before another call can change it.
SelfUpdateError io_failure(std::string_view what, const std::filesystem::path& path, int error_number) {
  return SelfUpdateError{SelfUpdateError::Kind::Io,
                         std::string(what) + " " + path.string() + ": " + std::strerror(error_number)};
}

std::expected<void, SelfUpdateError> sync_path(const std::filesystem::path& path) {
  // With O_NOFOLLOW a path whose last part is a symbolic link fails to open instead of syncing its
  // target.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(io_failure("no se pudo abrir", path, errno));
  const int synced = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int sync_error = errno;
  ::close(fd);
  if (synced != 0) return std::unexpected(io_failure("no se pudo sincronizar", path, sync_error));
  return {};
}

std::filesystem::path fresh_name(const std::filesystem::path& folder, std::string_view stem) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 draw(seed());
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name(stem);
  // The name is drawn, not reserved, so whoever creates it should do so exclusively, as
  // probe_writable does.
  for (int i = 0; i < 12; ++i) name += kLetters[pick(draw)];
  return folder / name;
}

std::expected<void, SelfUpdateError> probe_writable(const std::filesystem::path& folder) {
  const std::filesystem::path probe = fresh_name(folder, ".write-probe-");
  // O_EXCL makes the open fail on an existing name, so the unlink below removes only a file made
  // here.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Reported as Unsupported rather than Io: a folder this process cannot write to rules out
    // updating in place.
    return std::unexpected(SelfUpdateError{SelfUpdateError::Kind::Unsupported,
                                           "no se puede escribir en " + folder.string() + ": " + std::strerror(errno)});
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

}  // namespace qv::updates_core::detail
