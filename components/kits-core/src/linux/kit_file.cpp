// qv/kits_core/linux/kit_file.cpp - the open package file: positioned reads over one descriptor.
#include "qv/kits_core/kit_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "digest.hpp"

namespace qv::kits_core {

// Owns one read-only descriptor for an open package and serves reads at explicit offsets from it.
// Because pread leaves the descriptor's position alone, hashing the file and reading parts of it
// do not disturb each other. Hashing is built on the same positioned read, and moving the object
// hands over the descriptor and leaves -1 behind.
std::expected<KitFile, KitError> KitFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error({errno, std::generic_category()}));
  return KitFile(fd);
}

KitFile::KitFile(KitFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

KitFile& KitFile::operator=(KitFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

KitFile::~KitFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::uint64_t, std::error_code> KitFile::size() const {
  struct stat st {};
  // Asks the descriptor, not the path, so the answer concerns the opened file even if the path has
  // since been renamed or replaced.
  if (::fstat(fd_, &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::error_code> KitFile::read_at(std::uint64_t offset,
                                                             std::span<std::uint8_t> buffer) const {
  while (true) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    // The count may be smaller than the buffer, and 0 for a non-empty buffer means end of file.
    // Callers have to loop if they need more.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::expected<std::string, std::error_code> KitFile::sha256_hex() const {
  detail::Digest digest = detail::Digest::sha256();
  std::array<std::uint8_t, 65536> block{};
  std::uint64_t offset = 0;
  while (true) {
    auto n = read_at(offset, block);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return digest.finish_hex();
    digest.update(std::span(block).first(*n));
    // Advancing by the count actually read keeps short reads from skipping bytes. A file of 100000
    // bytes can arrive as 65536, then 34464, then 0, which ends the loop.
    offset += *n;
  }
}

}  // namespace qv::kits_core
