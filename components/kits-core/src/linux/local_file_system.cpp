// qv/kits_core/linux/local_file_system.cpp - the file-system port over POSIX calls.
//
// Links are never followed below the given path's folder: lstat for types, O_NOFOLLOW for opens,
// renameat2(RENAME_NOREPLACE) for moves, and a tree removal that walks folders by descriptor
// (openat with O_NOFOLLOW | O_DIRECTORY), so a link swapped in mid-walk is unlinked, not entered.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "qv/kits_core/file_system.hpp"

namespace qv::kits_core {
namespace {

// Implements the file-system operations directly on POSIX calls and turns failures into error
// codes taken from errno. Opened files own their descriptor through a small guard that closes it
// on destruction. Type and identity queries treat a missing entry as an ordinary answer, while
// sizing or removing one is an error. Tree removal recurses relative to open folder descriptors,
// not by rebuilding paths.
std::error_code last_error() { return {errno, std::generic_category()}; }
// Must be called straight after the failing call, because any call in between may change errno.
std::unexpected<std::error_code> fail() { return std::unexpected(last_error()); }

EntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::Regular;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Symlink;
  return EntryType::Other;
}

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice, and the second close could hit a file opened in the meantime.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_;
};

class LocalInputFile final : public InputFile {
 public:
  explicit LocalInputFile(int fd) : fd_(fd) {}
  // One call may fill just part of the buffer, and 0 for a non-empty buffer means end of file. A
  // read interrupted by a signal before it got data is retried.
  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer) override {
    while (true) {
      const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return fail();
    }
  }

 private:
  Descriptor fd_;
};

class LocalOutputFile final : public OutputFile {
 public:
  explicit LocalOutputFile(int fd) : fd_(fd) {}
  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) override {
    // A write may accept fewer bytes than offered, so the accepted part is cut off and the rest is
    // tried again: 40000 taken out of 65536 leaves 25536. An empty span succeeds without a system
    // call.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail();
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
  std::expected<void, std::error_code> sync() override {
    // Closing happens in a destructor that drops the result, so a caller who wants to hear of late
    // write errors has to sync first.
    if (::fsync(fd_.get()) != 0) return fail();
    return {};
  }

 private:
  Descriptor fd_;
};

// Removes what `name` names inside the folder `dir_fd`; folders are opened without following links.
std::expected<void, std::error_code> remove_below(int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
  // The type was read without following links, so a link to a folder lands here and the link
  // itself is unlinked, not its target.
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dir_fd, name, 0) != 0) return fail();
    return {};
  }
  // The entry could change between the type query and this open. O_NOFOLLOW and O_DIRECTORY make
  // the open fail if a link or a file has taken its place.
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail();
  // On success the stream takes over the descriptor and closedir closes it; on failure it still
  // has to be closed here.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Saved before close, which may overwrite errno.
    const std::error_code error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  std::expected<void, std::error_code> result;
  while (result) {
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is reset before each call because removing a child may have left an old value in it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = fail();
      break;
    }
    const std::string_view child = entry->d_name;
    // Following these two names would recurse into the same folder again or climb into its parent.
    if (child == "." || child == "..") continue;
    // A failed child ends the loop through its condition. What was removed before stays removed,
    // and each level of depth keeps one descriptor open.
    result = remove_below(::dirfd(dir), entry->d_name);
  }
  ::closedir(dir);
  if (!result) return result;
  // The folder should be empty by now; an entry added meanwhile makes this fail. Without
  // AT_REMOVEDIR, unlinkat refuses folders.
  if (::unlinkat(dir_fd, name, AT_REMOVEDIR) != 0) return fail();
  return {};
}

}  // namespace

std::expected<EntryType, std::error_code> LocalFileSystem::entry_type(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // ENOENT alone counts as absence. A file standing where a parent folder should be gives
    // ENOTDIR and is returned as an error.
    if (errno == ENOENT) return EntryType::None;
    return fail();
  }
  return type_of(st.st_mode);
}

// Reports what a link points to. A dangling link is None here but Symlink in entry_type.
std::expected<EntryType, std::error_code> LocalFileSystem::followed_type(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return EntryType::None;
    return fail();
  }
  return type_of(st.st_mode);
}

std::expected<std::optional<FileIdentity>, std::error_code> LocalFileSystem::identity(
    const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileIdentity>();
    return fail();
  }
  // Inode numbers are unique within one device only, so both are needed. Two hard links to a file
  // have the same identity.
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<void, std::error_code> LocalFileSystem::create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error);
  return {};
}

std::expected<void, std::error_code> LocalFileSystem::create_directory(const std::filesystem::path& path) {
  // Unlike create_directories, this fails when the entry already exists. The process umask narrows
  // the mode.
  if (::mkdir(path.c_str(), 0777) != 0) return fail();
  return {};
}

std::expected<std::vector<std::string>, std::error_code> LocalFileSystem::list_directory(
    const std::filesystem::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return fail();
  std::vector<std::string> names;
  // Starts out as a success with an empty list and serves to carry a read error past closedir; the
  // names are collected separately and come back in directory order, unsorted.
  std::expected<std::vector<std::string>, std::error_code> result;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = fail();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  if (!result) return result;
  return names;
}

std::expected<std::unique_ptr<InputFile>, std::error_code> LocalFileSystem::open_read(
    const std::filesystem::path& path) {
  // O_NOFOLLOW covers the last component of the path; links among its parent folders are still
  // followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail();
  return std::make_unique<LocalInputFile>(fd);
}

std::expected<std::unique_ptr<OutputFile>, std::error_code> LocalFileSystem::create_file(
    const std::filesystem::path& path) {
  // An existing regular file is emptied and reused, while a link in the last position makes the
  // open fail.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  return std::make_unique<LocalOutputFile>(fd);
}

std::expected<std::unique_ptr<OutputFile>, std::error_code> LocalFileSystem::open_append(
    const std::filesystem::path& path) {
  // With O_APPEND the kernel places each write at the current end of the file, and existing
  // content is kept.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  return std::make_unique<LocalOutputFile>(fd);
}

std::expected<std::uint64_t, std::error_code> LocalFileSystem::file_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail();
  // Links and folders are refused, since their st_size is not the length of a file's content.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::error_code> LocalFileSystem::rename_no_replace(const std::filesystem::path& from,
                                                                        const std::filesystem::path& to) {
  // The kernel tests and renames in one step, so an existing target fails with EEXIST and both
  // entries stay as they were.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail();
  // The file system cannot refuse a replacement itself: check, then rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
  if (::rename(from.c_str(), to.c_str()) != 0) return fail();
  return {};
}

std::expected<void, std::error_code> LocalFileSystem::remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail();
  return {};
}

std::expected<void, std::error_code> LocalFileSystem::remove_empty_directory(const std::filesystem::path& path) {
  // Fails on a folder that still has entries; the journal's rollback relies on this to leave
  // foreign files alone.
  if (::rmdir(path.c_str()) != 0) return fail();
  return {};
}

std::expected<void, std::error_code> LocalFileSystem::remove_tree(const std::filesystem::path& path) {
  // A bare name such as "kit" has no parent part, so the current folder is opened instead.
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return fail();
  const Descriptor parent_guard(parent_fd);
  // The path must not end in a slash: filename() would then be empty and the look-up would fail
  // with ENOENT.
  return remove_below(parent_fd, path.filename().c_str());
}

}  // namespace qv::kits_core
