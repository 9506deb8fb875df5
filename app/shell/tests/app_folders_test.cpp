// Tests of the root folder rules and the private folder creation.
#include "shell/app_folders.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qv/testing/temp_folder.hpp"

namespace qv::app::shell {
namespace app_folders_test {
namespace {

namespace fs = std::filesystem;

// Checks where the application's folders lie and who may enter them. The path tests work on plain
// values: this helper wraps a map as the environment lookup, owns the map, and answers nullopt for
// an absent name, so the real environment is not read. The creation tests use the real file system
// below a TempDir and read the modes back with stat.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

class TempDir : public ::qv::testing::TempFolder {
 public:
  TempDir() : ::qv::testing::TempFolder("qv-folders-") {}
};

TEST(AppFolders, TheApplicationFolderHoldsDataAndLogs) {
  const AppFolders folders = folders_under("/h/.local/share");
  EXPECT_EQ(folders.app_dir, fs::path("/h/.local/share/Quorvane"));
  EXPECT_EQ(folders.data_dir, fs::path("/h/.local/share/Quorvane/data"));
  EXPECT_EQ(folders.logs_dir, fs::path("/h/.local/share/Quorvane/logs"));
}

// A relative XDG_DATA_HOME counts as unset and HOME decides; with neither there is no root at all.
TEST(AppFolders, XdgRootTakesAnAbsoluteDataHomeElseHome) {
  EXPECT_EQ(xdg_root_folder(env_of({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}})).value(), fs::path("/x/data"));
  EXPECT_EQ(xdg_root_folder(env_of({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}})).value(),
            fs::path("/h/.local/share"));
  EXPECT_FALSE(xdg_root_folder(env_of({})).has_value());
}

TEST(AppFolders, CreatesDataAndLogsOnlyForTheUserWhateverTheMask) {
  TempDir dir;
  // A mask of 0 removes no permission bits, so the modes seen below come from the creation itself.
  // The mask belongs to the whole process and is put back before the first ASSERT, which could
  // leave the test early.
  const mode_t old_mask = ::umask(0);
  const AppFolders folders = folders_under(dir.path() / "root");
  const auto created = create_app_folders(folders);
  ::umask(old_mask);
  ASSERT_TRUE(created.has_value()) << created.error();
  for (const fs::path& folder : {folders.app_dir, folders.data_dir, folders.logs_dir}) {
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The 0777 mask cuts off the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(create_app_folders(folders).has_value()) << "existing folders are fine";
}

TEST(AppFolders, ExistingOpenFoldersOfTheUserBecomePrivateAndTheirParentsKeepTheirModes) {
  TempDir dir;
  const AppFolders folders = folders_under(dir.path() / "root");
  fs::create_directories(folders.data_dir);
  fs::create_directories(folders.logs_dir);
  for (const fs::path& folder : {dir.path() / "root", folders.app_dir, folders.data_dir, folders.logs_dir}) {
    // Set with chmod because the modes given by create_directories depend on the mask.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }
  ASSERT_TRUE(create_app_folders(folders).has_value());
  const auto mode_of = [](const fs::path& folder) {
    struct stat info{};
    // EXPECT and not ASSERT, since a failed ASSERT returns without a value and this lambda returns
    // one.
    EXPECT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    // 07777 also covers the set-id and sticky bits, so a match with 0700 shows that none of them
    // is set.
    return info.st_mode & 07777;
  };
  // The root is shared with other programs' data, so only the application's own folder and those
  // below it are tightened.
  EXPECT_EQ(mode_of(dir.path() / "root"), 0755u);
  for (const fs::path& folder : {folders.app_dir, folders.data_dir, folders.logs_dir}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
}

TEST(AppFolders, ALogFolderThatIsAFileFailsWithTheSystemText) {
  TempDir dir;
  const AppFolders folders = folders_under(dir.path());
  fs::create_directories(folders.app_dir);
  // The temporary stream closes at the end of the statement, so a plain file already stands where
  // the log folder should go.
  std::ofstream(folders.logs_dir) << "x";
  const auto created = create_app_folders(folders);
  ASSERT_FALSE(created.has_value());
  EXPECT_NE(created.error().find("Not a directory"), std::string::npos) << created.error();
}

}  // namespace
}  // namespace app_folders_test
}  // namespace qv::app::shell
