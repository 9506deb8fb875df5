// qv/voice_native_sys/linux/mapped_file.cpp - read-only file mapping with open/fstat/mmap.
#include "mapped_file_impl.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "error_impl.hpp"

namespace qv::voice_native_sys {
namespace {

Error io_error(const std::filesystem::path& path, const char* what, int err) {
  return make_error(
      Code::Io, fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(err)),
      path.string());
}

}  // namespace

std::expected<MappedFile, Error> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error(path, "cannot open", errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, because close may overwrite it and the message would then give
    // the wrong cause.
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(path, "cannot stat", err));
  }
  // Directories, pipes and devices can be opened too, but st_size is not a usable mapping length
  // for them.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(
        make_error(Code::Io, fmt::format("not a regular file: {}", path.string()), path.string()));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file becomes a default MappedFile with a null
  // data_, which release and prefault skip.
  if (size == 0) {
    ::close(fd);
    return MappedFile{};
  }
  void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Read before close for the same reason as above; the value means something only if mmap
  // returned MAP_FAILED.
  const int err = errno;
  // The mapping keeps the file alive; the descriptor is not needed any more.
  ::close(fd);
  if (addr == MAP_FAILED) return std::unexpected(io_error(path, "cannot map", err));
  return MappedFile{static_cast<const std::byte*>(addr), size};
}

// The source is left null with size 0, so its destructor unmaps nothing and the mapping has a
// single owner.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // On self-move, release would unmap the very pages that are to be kept.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
  if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::prefault() const {
  if (data_ == nullptr) return;
  // Advice only: a failure leaves the touching loop below to fault the pages in.
  ::madvise(const_cast<std::byte*>(data_), size_, MADV_WILLNEED);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // volatile forces the reads to happen; otherwise they could be dropped, since nothing uses their
  // sum.
  const volatile std::byte* p = data_;
  unsigned sum = 0;
  // One byte is enough to fault in a page: with 4096-byte pages, a 10000-byte file is read at
  // offsets 0, 4096 and 8192.
  for (std::size_t off = 0; off < size_; off += page) sum += static_cast<unsigned>(p[off]);
  static_cast<void>(sum);
}

}  // namespace qv::voice_native_sys
