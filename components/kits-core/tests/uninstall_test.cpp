// Tests of removal by ledger on real folders: unchanged files go, changed ones stay, links and
// altered ledgers are never followed.
#include "qv/kits_core/uninstall.hpp"

#include <gtest/gtest.h>

#include "failing_file_system.hpp"
#include "kit_fixture.hpp"

namespace qv::kits_core {
namespace uninstall_test {
namespace {

using testing::Tree;

class UninstallTest : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return dir_.path() / "resources" / "my-kit"; }

  // Writes the files and records them in the ledger.
  InstalledKit installed(const std::vector<std::pair<std::string, std::string>>& files, KitTarget target) {
    InstalledKit kit;
    kit.game_id = "0190f7a2-1c2b-7d3e-8f40-123456789abc";
    kit.target = target;
    kit.root = root();
    for (const auto& [path, content] : files) {
      testing::write_file(root() / path, content);
      kit.files.push_back({path, testing::sha256_hex(content), content.size()});
    }
    return kit;
  }

  testing::TempDir dir_;
  LocalFileSystem fs_;
};

TEST_F(UninstallTest, RemovesUnchangedKeepsChangedSkipsMissing) {
  InstalledKit kit = installed({{"a.lua", "a"}, {"sub/deep/b.lua", "b"}, {"edited.lua", "e"}, {"gone.lua", "g"},
                                {"now-a-folder", "f"}},
                               KitTarget::Fivem);
  kit.conflicts = {"conflict.lua"};
  testing::write_file(root() / "conflict.lua", "the user's");
  testing::write_file(root() / "edited.lua", "changed");
  std::filesystem::remove(root() / "gone.lua");
  std::filesystem::remove(root() / "now-a-folder");
  std::filesystem::create_directories(root() / "now-a-folder");

  const auto outcome = uninstall_ledger(kit, true, fs_);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(*outcome, (UninstallOutcome{{"a.lua", "sub/deep/b.lua"}, {"edited.lua", "now-a-folder"}}));
  EXPECT_EQ(testing::snapshot(root()), (Tree{{"conflict.lua", "file:the user's"},
                                             {"edited.lua", "file:changed"},
                                             {"now-a-folder", "dir"}}));
}

TEST_F(UninstallTest, TheRootGoesOnlyWhenAskedAndEmpty) {
  const InstalledKit web = installed({{"index.html", "i"}, {"js/app.js", "j"}}, KitTarget::Web);
  ASSERT_TRUE(uninstall_ledger(web, true, fs_));
  EXPECT_FALSE(std::filesystem::exists(root()));
  EXPECT_TRUE(std::filesystem::exists(root().parent_path()));

  const InstalledKit gtav = installed({{"mods/x.lua", "x"}}, KitTarget::Gtav);
  ASSERT_TRUE(uninstall_ledger(gtav, false, fs_));
  EXPECT_TRUE(std::filesystem::is_directory(root()));
  EXPECT_FALSE(std::filesystem::exists(root() / "mods"));

  const InstalledKit with_user_file = installed({{"x.lua", "x"}}, KitTarget::Fivem);
  testing::write_file(root() / "notes.txt", "mine");
  ASSERT_TRUE(uninstall_ledger(with_user_file, true, fs_));
  EXPECT_EQ(testing::snapshot(root()), (Tree{{"notes.txt", "file:mine"}}));
}

TEST_F(UninstallTest, AMissingRootRemovesNothing) {
  InstalledKit kit = installed({{"a.lua", "a"}}, KitTarget::Fivem);
  std::filesystem::remove_all(root());
  EXPECT_EQ(uninstall_ledger(kit, true, fs_), UninstallOutcome{});
}

TEST_F(UninstallTest, AnAlteredLedgerIsRefusedBeforeAnythingIsDeleted) {
  testing::write_file(dir_.path() / "victim.txt", "v");
  InstalledKit kit = installed({{"a.lua", "a"}}, KitTarget::Fivem);
  kit.files.push_back({"../../victim.txt", testing::sha256_hex("v"), 1});
  const auto outcome = uninstall_ledger(kit, true, fs_);
  EXPECT_EQ(outcome.error(), KitError::invalid_path("../../victim.txt", PathReason::DotSegment));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "victim.txt"));
  EXPECT_TRUE(std::filesystem::exists(root() / "a.lua"));
}

TEST_F(UninstallTest, LinksAreKeptAndNeverFollowed) {
  const std::filesystem::path outside = dir_.path() / "outside";
  testing::write_file(outside / "b.lua", "b");
  InstalledKit kit = installed({{"a.lua", "a"}}, KitTarget::Fivem);
  std::filesystem::remove(root() / "a.lua");
  std::filesystem::create_symlink(outside / "b.lua", root() / "a.lua");
  std::filesystem::create_directory_symlink(outside, root() / "mods");
  kit.files = {{"a.lua", testing::sha256_hex("b"), 1}, {"mods/b.lua", testing::sha256_hex("b"), 1}};
  const auto outcome = uninstall_ledger(kit, true, fs_);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kept, (std::vector<std::string>{"a.lua", "mods/b.lua"}));
  EXPECT_EQ(testing::snapshot(outside), (Tree{{"b.lua", "file:b"}}));
}

TEST_F(UninstallTest, AFileThatCannotBeDeletedStopsTheRemoval) {
  const InstalledKit kit = installed({{"a.lua", "a"}, {"locked/b.lua", "b"}, {"c.lua", "c"}}, KitTarget::Fivem);
  testing::FailingFileSystem refusing(fs_);
  refusing.fail_operation = "remove_file";
  refusing.error = std::make_error_code(std::errc::permission_denied);
  // The first deletion is refused: nothing was removed before it.
  EXPECT_EQ(uninstall_ledger(kit, true, refusing).error(), KitError::of(Code::FolderNotWritable));
  EXPECT_EQ(testing::snapshot(root()).size(), 4U);

  // Refuse only the second file's deletion: the first stays removed, a second run completes.
  testing::FailingFileSystem second(fs_);
  second.fail_call = "remove_file " + (root() / "locked/b.lua").string();
  second.error = std::make_error_code(std::errc::read_only_file_system);
  EXPECT_EQ(uninstall_ledger(kit, true, second).error(), KitError::of(Code::FolderNotWritable));
  EXPECT_FALSE(std::filesystem::exists(root() / "a.lua"));
  EXPECT_TRUE(std::filesystem::exists(root() / "locked/b.lua"));
  EXPECT_TRUE(std::filesystem::exists(root() / "c.lua"));
  const auto retry = uninstall_ledger(kit, true, fs_);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->removed, (std::vector<std::string>{"locked/b.lua", "c.lua"}));
  EXPECT_FALSE(std::filesystem::exists(root()));
}

}  // namespace
}  // namespace uninstall_test
}  // namespace qv::kits_core
