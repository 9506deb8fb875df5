// qv/testing/temp_folder.hpp - a fresh folder under the system's temporary folder, removed afterwards.
//
// The folder is named after a prefix chosen by the test area ("qv-db-test-", "qv-browser-", ...)
// followed by random letters and digits, so a folder left behind still tells which tests made it.
// It is created by the constructor and removed with everything in it by the destructor; removal
// errors are ignored. Options keep the differences some tests rely on: a folder only the owner
// may enter (as mkdtemp makes it), and giving the owner back access to every folder inside before
// the removal, for tests that take permissions away.
// Lives on: the test thread that owns it.
#pragma once

#include <filesystem>
#include <string_view>

namespace qv::testing {

struct TempFolderOptions {
  // Created with mode 0700 instead of 0777 less the umask.
  bool owner_only = false;
  // Before the removal, the owner gets read, write and search back on the folder and on every
  // folder inside it (links are not followed), so permissions a test took away do not stop it.
  bool regain_access = false;
};

class TempFolder {
 public:
  // `prefix` is a plain name (no '/'); throws std::filesystem::filesystem_error when the folder
  // cannot be made, std::invalid_argument for a prefix holding a '/'.
  explicit TempFolder(std::string_view prefix, TempFolderOptions options = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  TempFolderOptions options_;
};

}  // namespace qv::testing
