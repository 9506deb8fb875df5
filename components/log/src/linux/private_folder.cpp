// qv/log/linux/private_folder.cpp - mkdir 0700 for every missing part of a path, chmod of the last.
#include "qv/log/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv::log {
namespace {

// Walks the path from its first part to its last, making each missing folder with mode 0700, and
// then tightens the last one if this user owns it. The first failure ends the walk, and folders
// made before it remain.
std::string failure(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::generic_category().message(error);
}

}  // namespace

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return {};  // the working folder
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    // Creating first and checking afterwards leaves no gap: a folder that another process makes
    // meanwhile just gives EEXIST.
    if (::mkdir(partial.c_str(), S_IRWXU) == 0) continue;
    const int error = errno;
    if (error != EEXIST) return std::unexpected(failure(partial, error));
    struct stat status{};
    // `stat` follows links, so a symbolic link to a folder is accepted.
    if (::stat(partial.c_str(), &status) != 0) return std::unexpected(failure(partial, errno));
    if (!S_ISDIR(status.st_mode)) return std::unexpected(failure(partial, ENOTDIR));
  }
  struct stat status{};
  if (::stat(folder.c_str(), &status) != 0) return std::unexpected(failure(folder, errno));
  // A folder of another user is left as it is. The mask includes the set-id and sticky bits, so
  // 01700 also counts as different from 0700.
  if (status.st_uid != ::geteuid() || (status.st_mode & 07777) == S_IRWXU) return {};
  if (::chmod(folder.c_str(), S_IRWXU) != 0) return std::unexpected(failure(folder, errno));
  return {};
}

}  // namespace qv::log
