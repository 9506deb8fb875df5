// updates_core/src/linux/install_package.cpp - unpacking a checked package into staging, syncing
// it, moving it into place and making it current.
#include "qv/updates_core/install_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include "linux/durable_files.hpp"
#include "linux/package_entries.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {
namespace {

namespace fs = std::filesystem;
using Kind = SelfUpdateError::Kind;
using detail::io_failure;
using detail::PackageEntry;

// Installs a version so that a failure part-way leaves the current one in use. The request and the
// package's entries are checked before anything is written; the files are then unpacked into a
// staging folder and synced, the folder is renamed to its version name, and only then does
// make_current switch to it. StagingFolder guards whichever folder is not yet in use and deletes
// it on an early return.
constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;

std::unexpected<SelfUpdateError> refused(std::string description) {
  return std::unexpected(SelfUpdateError{Kind::Package, std::move(description)});
}

// Removes the staging folder unless it was moved into place.
class StagingFolder {
 public:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // A destructor has no way to return a failure, so the error is discarded and a folder that
    // cannot be deleted stays behind.
    fs::remove_all(path_, ignored);
  }
  // Two copies would own one folder, and the first to be destroyed would delete it under the
  // other.
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  [[nodiscard]] const fs::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

std::expected<fs::path, SelfUpdateError> make_staging(const Installation& at, std::string_view version) {
  // Staging is made inside versions() because rename cannot move a folder across file systems.
  // mkdtemp replaces the six X characters in this buffer with the name it chose.
  std::string pattern = (at.versions() / (".staging-" + std::string(version) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(io_failure("no se pudo crear", pattern, errno));
  // mkdtemp creates the folder as 0700, which would keep other users out of the installed version.
  if (::chmod(pattern.c_str(), 0755) != 0) return std::unexpected(io_failure("no se pudo preparar", pattern, errno));
  return fs::path(pattern);
}

// The folders of `entries` below `root` (every parent, and the folder entries), created 0755.
std::expected<std::vector<fs::path>, SelfUpdateError> make_folders(const fs::path& root,
                                                                   const std::vector<PackageEntry>& entries) {
  std::set<std::string> wanted;
  for (const PackageEntry& entry : entries) {
    // Adds each parent of the path: "bin/lib/a.so" yields "bin" and "bin/lib". The set merges
    // repeats, so the mkdir below meets each folder once.
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
      wanted.insert(entry.path.substr(0, slash));
    }
    if (entry.folder) wanted.insert(entry.path);
  }
  std::vector<fs::path> made{root};
  for (const std::string& folder : wanted) {  // ordered, so every parent comes before its children
    const fs::path path = root / folder;
    if (::mkdir(path.c_str(), 0755) != 0) return std::unexpected(io_failure("no se pudo crear", path, errno));
    // The umask can narrow the mode given to mkdir; chmod sets it exactly.
    if (::chmod(path.c_str(), 0755) != 0) return std::unexpected(io_failure("no se pudo preparar", path, errno));
    made.push_back(path);
  }
  return made;
}

// Writes one file entry, exactly its declared size, and syncs it.
std::expected<void, SelfUpdateError> unpack_file(zip_t* archive, const PackageEntry& entry, const fs::path& target,
                                                 std::vector<char>& chunk) {
  zip_file_t* source = zip_fopen_index(archive, entry.index, 0);
  if (source == nullptr) return refused("no se pudo leer la entrada " + entry.path + ": " + zip_strerror(archive));
  const mode_t mode = entry.executable ? 0755 : 0644;
  // O_EXCL makes a second entry with the same path fail instead of overwriting the first.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    // Kept because zip_fclose may change errno.
    const int open_error = errno;
    zip_fclose(source);
    return std::unexpected(io_failure("no se pudo crear", target, open_error));
  }
  std::expected<void, SelfUpdateError> outcome;
  std::uint64_t written = 0;
  while (outcome) {
    const zip_int64_t got = zip_fread(source, chunk.data(), chunk.size());
    if (got < 0) {
      outcome = refused("no se pudo leer la entrada " + entry.path + ": " + zip_file_strerror(source));
      break;
    }
    if (got == 0) break;
    written += static_cast<std::uint64_t>(got);
    // Checked before writing, so the file never grows past its declared size: with 1000 declared
    // and 1200 read, this chunk is not written at all.
    if (written > entry.size) {
      outcome = refused("la entrada " + entry.path + " es mayor de lo declarado");
      break;
    }
    // write may take fewer bytes than asked, so the loop resumes at done. Its break leaves only
    // this inner loop; the outer one then stops because outcome holds an error.
    for (zip_int64_t done = 0; done < got;) {
      const ssize_t n = ::write(fd, chunk.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        outcome = std::unexpected(io_failure("no se pudo escribir", target, errno));
        break;
      }
      done += n;
    }
  }
  zip_fclose(source);
  // Data that ends early is refused too, so a truncated entry does not pass as complete.
  if (outcome && written != entry.size) outcome = refused("la entrada " + entry.path + " es menor de lo declarado");
  // As with folders, the umask may have narrowed the mode given to open.
  if (outcome && ::fchmod(fd, mode) != 0) outcome = std::unexpected(io_failure("no se pudo preparar", target, errno));
  if (outcome && ::fsync(fd) != 0) outcome = std::unexpected(io_failure("no se pudo sincronizar", target, errno));
  ::close(fd);
  return outcome;
}

std::expected<void, SelfUpdateError> unpack(zip_t* archive, const std::vector<PackageEntry>& entries,
                                            const fs::path& root) {
  auto folders = make_folders(root, entries);
  if (!folders) return std::unexpected(folders.error());
  std::vector<char> chunk(kCopyChunkBytes);
  for (const PackageEntry& entry : entries) {
    if (entry.folder) continue;
    if (auto done = unpack_file(archive, entry, root / entry.path, chunk); !done) return done;
  }
  // Deepest first, so each folder is synced after everything inside it.
  for (auto it = folders->rbegin(); it != folders->rend(); ++it) {
    if (auto synced = detail::sync_path(*it); !synced) return synced;
  }
  return {};
}

}  // namespace

std::expected<fs::path, SelfUpdateError> install_package(const Installation& at, std::string_view package,
                                                         std::string_view version) {
  // The version becomes part of folder names, and a strict triple cannot contain "/" or "..".
  if (!parse_triple(version)) return refused("versión no válida: " + std::string(version));
  const std::expected<std::string, SelfUpdateError> current = current_version(at);
  if (!current) return std::unexpected(current.error());
  // The two can differ, for example when 1.1.0 was made current while 1.0.0 still runs. Both are
  // refused because the folder of the requested version is deleted further down.
  if (version == at.running_version || version == *current) {
    return refused("la versión " + std::string(version) + " ya está instalada");
  }
  auto archive = detail::open_package(package);
  if (!archive) return std::unexpected(archive.error());
  auto entries = detail::checked_entries(archive->get());
  if (!entries) return std::unexpected(entries.error());

  auto made = make_staging(at, version);
  if (!made) return std::unexpected(made.error());
  // From here on, each early return deletes the staging folder through this guard.
  StagingFolder staging(*made);
  if (auto done = unpack(archive->get(), *entries, staging.path()); !done) return std::unexpected(done.error());

  // A folder of this version left by an install that failed after its rename; no link names it.
  const fs::path folder = at.version_folder(version);
  std::error_code error;
  // A missing folder is not an error here. A leftover one has to go, since rename fails on a
  // target folder that is not empty.
  fs::remove_all(folder, error);
  if (error) return std::unexpected(io_failure("no se pudo borrar", folder, error.value()));
  if (::rename(staging.path().c_str(), folder.c_str()) != 0) {
    return std::unexpected(io_failure("no se pudo mover", staging.path(), errno));
  }
  // The staging path no longer exists after the rename, so cleanup duty passes to a guard on the
  // final folder.
  staging.release();
  StagingFolder placed(folder);
  // Makes the rename itself durable before the current version can point at the new folder.
  if (auto synced = detail::sync_path(at.versions()); !synced) return std::unexpected(synced.error());
  if (auto swapped = make_current(at, version); !swapped) {
    // A link that was renamed into place before a later step failed names this folder: keep it.
    if (current_version(at) == version) placed.release();
    return std::unexpected(swapped.error());
  }
  placed.release();
  return at.program(version);
}

}  // namespace qv::updates_core
