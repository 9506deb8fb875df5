// Tests of the GTA V folder checks on real folders.
#include "qv/kits_core/gta.hpp"

#include <gtest/gtest.h>

#include "failing_file_system.hpp"
#include "kit_fixture.hpp"

namespace qv::kits_core {
namespace gta_test {
namespace {

// Checks inspect_gta_folder and can_write_folder on a temporary folder of empty files, so the
// game, its edition and its hooks are recognised by names and not by content. A test adds files
// and inspects the folder again, or wraps fs_ in a FailingFileSystem to act as a folder that
// refuses writes.
class GtaTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  LocalFileSystem fs_;
};

TEST_F(GtaTest, EditionsHooksAndStore) {
  testing::write_file(dir_.path() / "GTA5.exe", "");
  auto install = inspect_gta_folder(fs_, dir_.path(), GtaStore::Steam);
  ASSERT_TRUE(install);
  EXPECT_EQ(*install, (GtaInstall{dir_.path(), GtaStore::Steam, GtaEdition::Legacy, true, false, false}));

  // "GTA5.exe" is still there, so this also shows that the Enhanced executable decides when both
  // are present.
  testing::write_file(dir_.path() / "GTA5_Enhanced.exe", "");
  testing::write_file(dir_.path() / "ScriptHookV.dll", "");
  testing::write_file(dir_.path() / "ScriptHookVDotNet3.dll", "");
  install = inspect_gta_folder(fs_, dir_.path(), GtaStore::Manual);
  ASSERT_TRUE(install);
  EXPECT_EQ(install->edition, GtaEdition::Enhanced);
  EXPECT_EQ(install->store, GtaStore::Manual);
  EXPECT_TRUE(install->scripthookv);
  EXPECT_TRUE(install->shvdn3);
  EXPECT_EQ(gta_store_text(install->store), "manual");
  EXPECT_EQ(gta_edition_text(install->edition), "enhanced");
  // The write test leaves nothing behind.
  EXPECT_EQ(testing::snapshot(dir_.path()).size(), 4U);
}

TEST_F(GtaTest, NotAGameFolder) {
  // A folder with the executable's name must not pass for the executable.
  std::filesystem::create_directories(dir_.path() / "GTA5.exe");
  EXPECT_FALSE(inspect_gta_folder(fs_, dir_.path(), GtaStore::Manual));
  EXPECT_FALSE(inspect_gta_folder(fs_, dir_.path() / "missing", GtaStore::Manual));
}

TEST_F(GtaTest, LinkedExecutablesCount) {
  testing::write_file(dir_.path() / "real/GTA5.exe", "");
  std::filesystem::create_directories(dir_.path() / "game");
  // The link has to be followed to see that it ends at a regular file.
  std::filesystem::create_symlink(dir_.path() / "real/GTA5.exe", dir_.path() / "game/GTA5.exe");
  EXPECT_TRUE(inspect_gta_folder(fs_, dir_.path() / "game", GtaStore::Epic));
}

TEST_F(GtaTest, AFolderThatRefusesWrites) {
  testing::write_file(dir_.path() / "GTA5.exe", "");
  testing::FailingFileSystem read_only(fs_);
  // Only creating a file fails; lookups still work, so the folder is recognised and the refusal
  // shows up as writable being false, not as an error.
  read_only.fail_operation = "create_file";
  read_only.error = std::make_error_code(std::errc::read_only_file_system);
  const auto install = inspect_gta_folder(read_only, dir_.path(), GtaStore::Manual);
  ASSERT_TRUE(install);
  EXPECT_FALSE(install->writable);
  EXPECT_FALSE(can_write_folder(read_only, dir_.path()));
  EXPECT_TRUE(can_write_folder(fs_, dir_.path()));
  EXPECT_FALSE(can_write_folder(fs_, dir_.path() / "missing"));
  EXPECT_EQ(testing::snapshot(dir_.path()).size(), 1U);
}

}  // namespace
}  // namespace gta_test
}  // namespace qv::kits_core
