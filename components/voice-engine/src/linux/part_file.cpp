// voice_engine/src/linux/part_file.cpp - owner-only files and folders with POSIX calls.
#include "part_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::voice_engine::detail {
namespace {

// Wraps POSIX descriptors in a move-only owner for appending to a file, plus two helpers that
// empty a file and create a folder. A PartFile comes from open_append, takes bytes through write,
// reaches the disk through flush and closes its descriptor when destroyed. Failures become error
// codes read from errno, so last_error has to run before another call can overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<PartFile, std::error_code> PartFile::open_append(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::unexpected(last_error());
  return PartFile(descriptor);
}

// -1 marks an object that owns nothing, so the moved-from object's destructor closes nothing.
PartFile::PartFile(PartFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

PartFile::~PartFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, std::error_code> PartFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal arrived before a byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // A write may take fewer bytes than asked: after 300 of 1000, the loop goes on with the last
    // 700.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> PartFile::flush() {
  if (::fdatasync(descriptor_) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> empty_part(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::unexpected(last_error());
  ::close(descriptor);
  return {};
}

std::expected<void, std::error_code> ensure_private_folder(const std::filesystem::path& folder) {
  // Creates one level only; a missing parent folder is an error.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return std::unexpected(last_error());
}

}  // namespace qv::voice_engine::detail
