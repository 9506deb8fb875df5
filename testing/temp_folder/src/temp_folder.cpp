// testing/temp_folder/src/temp_folder.cpp - making the folder under a free random name and removing it.
#include "qv/testing/temp_folder.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomLength = 12;
constexpr int kAttempts = 100;

std::string random_suffix(std::random_device& seed) {
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string suffix;
  for (int i = 0; i < kRandomLength; ++i) suffix += kLetters[pick(seed)];
  return suffix;
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix, TempFolderOptions options) : options_(options) {
  if (prefix.find('/') != std::string_view::npos) {
    throw std::invalid_argument("a temporary folder prefix is a plain name: " + std::string(prefix));
  }
  const fs::path parent = fs::temp_directory_path();
  const mode_t mode = options_.owner_only ? 0700 : 0777;
  std::random_device seed;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path candidate = parent / (std::string(prefix) + random_suffix(seed));
    if (::mkdir(candidate.c_str(), mode) == 0) {
      path_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) {
      throw fs::filesystem_error("cannot make a temporary folder", candidate,
                                 std::error_code(errno, std::generic_category()));
    }
  }
  throw fs::filesystem_error("no free temporary folder name", parent / std::string(prefix),
                             std::make_error_code(std::errc::file_exists));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (options_.regain_access) {
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    ignored.clear();
  }
  fs::remove_all(path_, ignored);
}

}  // namespace qv::testing
