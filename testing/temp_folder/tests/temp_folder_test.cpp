// Tests of the shared temporary folder: its place and name, its mode, removal, and regaining
// access to folders a test closed before removing them.
#include "qv/testing/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qv::testing {
namespace temp_folder_test {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(TempFolder, IsAFreshFolderUnderTheSystemTemporaryFolderNamedAfterThePrefix) {
  const TempFolder one("qv-temp-folder-test-");
  const TempFolder two("qv-temp-folder-test-");
  EXPECT_EQ(one.path().parent_path(), fs::temp_directory_path());
  const std::string name = one.path().filename().string();
  EXPECT_EQ(name.rfind("qv-temp-folder-test-", 0), 0u) << name;
  EXPECT_GT(name.size(), std::string("qv-temp-folder-test-").size());
  EXPECT_TRUE(fs::is_directory(one.path()));
  EXPECT_TRUE(fs::is_empty(one.path()));
  EXPECT_NE(one.path(), two.path());
  EXPECT_EQ(one / "a.txt", one.path() / "a.txt");
}

TEST(TempFolder, IsRemovedWithEverythingInIt) {
  fs::path kept;
  {
    const TempFolder folder("qv-temp-folder-test-");
    kept = folder.path();
    fs::create_directories(folder / "a/b");
    std::ofstream(folder / "a/b/c.txt") << "c";
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolder, OwnerOnlyIsMode0700AndTheDefaultFollowsTheUmask) {
  const mode_t old_mask = ::umask(022);
  const TempFolder owner_only("qv-temp-folder-test-", {.owner_only = true});
  const TempFolder plain("qv-temp-folder-test-");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(owner_only.path()), 0700u);
  EXPECT_EQ(mode_of(plain.path()), 0755u);
}

TEST(TempFolder, RegainAccessRemovesFoldersATestClosed) {
  fs::path kept;
  {
    const TempFolder folder("qv-temp-folder-test-", {.regain_access = true});
    kept = folder.path();
    fs::create_directories(folder / "closed/inner");
    std::ofstream(folder / "closed/inner/file.txt") << "x";
    fs::permissions(folder / "closed/inner", fs::perms::none);
    fs::permissions(folder / "closed", fs::perms::owner_read);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolder, APrefixHoldingASlashIsRefused) {
  EXPECT_THROW(TempFolder("qv-temp/folder-"), std::invalid_argument);
}

}  // namespace
}  // namespace temp_folder_test
}  // namespace qv::testing
