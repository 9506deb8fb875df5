// Tests of install_kit on real folders: the four actions, removals, naming rules, links, and a
// failure injected at every file-system call leaving the previous installation exactly as it was.
#include "qv/kits_core/install.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "failing_file_system.hpp"
#include "kit_fixture.hpp"
#include "qv/kits_core/file_ops.hpp"

namespace qv::kits_core {
namespace install_test {
namespace {

using testing::KitFileDraft;
using testing::ManifestDraft;
using testing::Tree;

// Installs small packages with install_kit and compares the folder tree, the returned record and
// the error with what is expected. Packages turns a draft into an opened KitPackage, while lay_out
// and recorded build the disk state and the InstalledKit of an earlier installation from one list
// of files. A user's edit is made by overwriting a file after lay_out and leaving the record
// alone, so that its digest no longer matches. Where the behaviour depends on failures or on case,
// a wrapper around fs_ is passed to install_kit.
constexpr std::string_view kGame = "0190f7a2-1c2b-7d3e-8f40-123456789abc";

// Packages built with `zip` from drafts, kept open for the test.
class Packages {
 public:
  KitPackage make(const ManifestDraft& draft) { return make(draft, testing::manifest_json(draft)); }
  // Takes the manifest text separately, so the manifest can declare something other than what is
  // zipped; the overload above derives it from the draft and the two agree.
  KitPackage make(const ManifestDraft& draft, const std::string& manifest_text) {
    // The counter gives each archive its own name, kit0.zip, then kit1.zip, so one test can hold
    // several packages.
    const std::filesystem::path zip = dir_.path() / ("kit" + std::to_string(count_++) + ".zip");
    testing::make_zip(zip, manifest_text, draft.files);
    auto file = KitFile::open(zip);
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(file);
    auto package = read_kit_package(*file);
    EXPECT_TRUE(package) << package.error().message();
    return std::move(*package);
  }

 private:
  // Holds the archives for as long as the fixture lives, since a package is used after make has
  // returned.
  testing::TempDir dir_;
  int count_ = 0;
};

// Sets the version and the files; the other manifest fields keep ManifestDraft's defaults.
ManifestDraft draft(std::string version, std::vector<KitFileDraft> files) {
  ManifestDraft s;
  s.version = std::move(version);
  s.files = std::move(files);
  return s;
}

// The record an installation of `files` left behind.
InstalledKit recorded(const std::filesystem::path& root, const std::vector<KitFileDraft>& files) {
  InstalledKit kit;
  // These constants have to agree with ManifestDraft's defaults, because the fresh-install test
  // compares the whole record with the one install_kit returns. installed_at is left for that test
  // to fill in.
  kit.game_id = std::string(kGame);
  kit.slug = "my-kit";
  kit.version = "1.0.0";
  kit.target = KitTarget::Gtav;
  kit.root = root;
  // Digests and sizes come from the list and not from the disk, so a file edited later differs
  // from its record.
  for (const KitFileDraft& f : files) kit.files.push_back({f.path, testing::sha256_hex(f.content), f.content.size()});
  return kit;
}

void lay_out(const std::filesystem::path& root, const std::vector<KitFileDraft>& files) {
  for (const KitFileDraft& f : files) testing::write_file(root / f.path, f.content);
}

class InstallTest : public ::testing::Test {
 protected:
  // Does not exist when a test starts, so a first installation has to create both levels.
  std::filesystem::path root() const { return dir_.path() / "GTA V" / "scripts"; }
  Tree tree() const { return testing::snapshot(root()); }

  testing::TempDir dir_;
  Packages packages_;
  LocalFileSystem fs_;
};

TEST_F(InstallTest, FreshInstallPutsEveryFileInPlace) {
  const ManifestDraft v1 = draft("1.0.0", {{"main.lua", "m1"}, {"lib/util.lua", "u1"}, {"lib/deep/x.lua", "x1"}});
  const KitPackage package = packages_.make(v1);
  const auto kit = install_kit(package, root(), nullptr, "2025-03-01T18:04:05.120Z", fs_);
  ASSERT_TRUE(kit) << kit.error().message();
  EXPECT_EQ(tree(), (Tree{{"main.lua", "file:m1"},
                          {"lib", "dir"},
                          {"lib/util.lua", "file:u1"},
                          {"lib/deep", "dir"},
                          {"lib/deep/x.lua", "file:x1"}}));
  // Comparing whole records also checks the order of the files, which has to be that of the
  // manifest.
  InstalledKit expected = recorded(root(), v1.files);
  expected.installed_at = "2025-03-01T18:04:05.120Z";
  EXPECT_EQ(*kit, expected);
}

TEST_F(InstallTest, SameVersionAgainMovesNothing) {
  const ManifestDraft v1 = draft("1.0.0", {{"main.lua", "m1"}, {"lib/util.lua", "u1"}});
  const KitPackage package = packages_.make(v1);
  ASSERT_TRUE(install_kit(package, root(), nullptr, "t1", fs_));
  // Equal contents would not reveal a file replaced by an identical copy, so the file's identity
  // is compared as well.
  const auto identity_before = fs_.identity(root() / "main.lua");
  const Tree before = tree();
  const InstalledKit previous = recorded(root(), v1.files);
  const auto again = install_kit(package, root(), &previous, "t2", fs_);
  ASSERT_TRUE(again);
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(fs_.identity(root() / "main.lua"), identity_before);  // not even rewritten
  // Files that needed no change are still listed in the new record; otherwise the next upgrade
  // would take them for the user's.
  EXPECT_EQ(again->files, previous.files);
  EXPECT_TRUE(again->conflicts.empty());
}

TEST_F(InstallTest, UpgradeDecidesFileByFile) {
  // The previous version's files, one for each outcome: replaced, edited by the user, dropped,
  // dropped after an edit, and unchanged.
  const std::vector<KitFileDraft> v1_files = {{"keep.lua", "k1"},           {"edited.lua", "e1"},
                                             {"dropped/old.lua", "o1"},    {"dropped-edited.lua", "d1"},
                                             {"same.lua", "s"}};
  lay_out(root(), v1_files);
  // The edits must follow lay_out, which would otherwise overwrite them with the recorded
  // contents.
  testing::write_file(root() / "edited.lua", "the user's edit");
  testing::write_file(root() / "dropped-edited.lua", "edited too");
  // In no record, so when version 2 brings a file of the same name the one on disk counts as the
  // user's.
  testing::write_file(root() / "users-own.lua", "mine");
  const InstalledKit previous = recorded(root(), v1_files);

  // Leaves out "dropped/old.lua" and "dropped-edited.lua", which makes them candidates for
  // removal.
  const ManifestDraft v2 = draft("2.0.0", {{"keep.lua", "k2"},
                                         {"edited.lua", "e2"},
                                         {"same.lua", "s"},
                                         {"users-own.lua", "kit's version"},
                                         {"new/dir/n.lua", "n2"}});
  const auto kit = install_kit(packages_.make(v2), root(), &previous, "t", fs_);
  ASSERT_TRUE(kit) << kit.error().message();
  EXPECT_EQ(tree(), (Tree{{"keep.lua", "file:k2"},                 // replace: the kit's own, unchanged
                          {"edited.lua", "file:the user's edit"},  // conflict: the user's edit wins
                          {"same.lua", "file:s"},                  // same
                          {"users-own.lua", "file:mine"},          // conflict: the user's file
                          {"new", "dir"},
                          {"new/dir", "dir"},
                          {"new/dir/n.lua", "file:n2"},               // install
                          {"dropped-edited.lua", "file:edited too"}}));  // dropped but edited: left
  // "dropped/old.lua" and its emptied folder are gone; the root stays.
  EXPECT_EQ(kit->conflicts, (std::vector<std::string>{"edited.lua", "users-own.lua"}));
  std::vector<std::string> ledger;
  for (const LedgerFile& f : kit->files) ledger.push_back(f.path);
  // Conflicting files are not in the record, as what is on disk is not the kit's. The dropped but
  // edited file is no longer tracked either.
  EXPECT_EQ(ledger, (std::vector<std::string>{"keep.lua", "same.lua", "new/dir/n.lua"}));
}

TEST_F(InstallTest, CaseChangeOnAFileSystemThatTellsCaseApart) {
  const std::vector<KitFileDraft> v1_files = {{"Scripts/Main.lua", "m1"}};
  // Uses the real file system, so the test needs a temporary folder on a volume that tells case
  // apart.
  lay_out(root(), v1_files);
  const InstalledKit previous = recorded(root(), v1_files);
  const auto kit = install_kit(packages_.make(draft("2.0.0", {{"scripts/main.lua", "m2"}})), root(), &previous, "t", fs_);
  ASSERT_TRUE(kit) << kit.error().message();
  // Two distinct names here: the old file is removed as dropped, not left behind untracked.
  EXPECT_EQ(tree(), (Tree{{"scripts", "dir"}, {"scripts/main.lua", "file:m2"}}));
  EXPECT_EQ(kit->files.size(), 1U);
}

TEST_F(InstallTest, CaseChangeOnAFileSystemThatIgnoresCase) {
  // The base is the temporary folder, so "GTA V" is lowered along with the kit's files; hence the
  // "gta v" in the final snapshot, which is taken without the wrapper.
  testing::CaselessFileSystem caseless(fs_, dir_.path());
  const std::vector<KitFileDraft> v1_files = {{"Scripts/Main.lua", "m1"}};
  const KitPackage v1 = packages_.make(draft("1.0.0", v1_files));
  // The first version goes in through the wrapper so that its names are stored folded. lay_out
  // writes directly and would leave a mixed-case file that the wrapper could not find.
  ASSERT_TRUE(install_kit(v1, root(), nullptr, "t", caseless));
  // The record says "Scripts/Main.lua" while the disk has "scripts/main.lua". The old name is
  // absent from version 2 yet leads to the file just installed, so removing it as dropped would
  // delete the new file.
  const InstalledKit previous = recorded(root(), v1_files);
  const auto kit =
      install_kit(packages_.make(draft("2.0.0", {{"scripts/main.lua", "m2"}})), root(), &previous, "t", caseless);
  ASSERT_TRUE(kit) << kit.error().message();
  // One name on such a volume: the file is replaced in place, not deleted as a dropped file.
  EXPECT_EQ(testing::snapshot(dir_.path() / "gta v" / "scripts"),
            (Tree{{"scripts", "dir"}, {"scripts/main.lua", "file:m2"}}));
}

TEST_F(InstallTest, EntriesThatBreakTheirDeclarationLeaveTheRootAlone) {
  testing::write_file(root() / "existing.lua", "e");
  const Tree before = tree();
  // The content is 10 bytes long; the sizes 9, 11 and 10 below are declared against that.
  ManifestDraft larger = draft("1.0.0", {{"a.lua", "0123456789"}});
  nlohmann::json manifest = nlohmann::json::parse(testing::manifest_json(larger));
  // One byte too few: the entry holds more data than declared, which has its own message.
  manifest["files"][0]["size"] = 9;
  auto result = install_kit(packages_.make(larger, manifest.dump()), root(), nullptr, "t", fs_);
  EXPECT_EQ(result.error(), KitError::of(Code::ArchiveInvalid, "a.lua más grande que lo declarado"));
  EXPECT_EQ(tree(), before);

  // One byte too many: the entry ends after 10 bytes, so it is reported as not matching the
  // manifest.
  manifest["files"][0]["size"] = 11;
  result = install_kit(packages_.make(larger, manifest.dump()), root(), nullptr, "t", fs_);
  EXPECT_EQ(result.error(), KitError::of(Code::ArchiveInvalid, "a.lua no coincide con el manifiesto"));
  // The size is right again, which leaves the digest as the sole difference.
  manifest["files"][0]["size"] = 10;
  manifest["files"][0]["sha256"] = std::string(64, '0');
  result = install_kit(packages_.make(larger, manifest.dump()), root(), nullptr, "t", fs_);
  EXPECT_EQ(result.error(), KitError::of(Code::ArchiveInvalid, "a.lua no coincide con el manifiesto"));
  EXPECT_EQ(tree(), before);
}

TEST_F(InstallTest, LeftoverStagingIsDeletedWithoutFollowingLinks) {
  const std::filesystem::path user = dir_.path() / "user-documents";
  testing::write_file(user / "precious.txt", "keep me");
  // A staging folder as an interrupted installation could leave it, which the next install must
  // clear away.
  testing::write_file(root() / ".quorvane-staging-old/files/a.lua", "stale");
  // A link inside the old staging folder: deleting the tree must remove the link and not enter the
  // folder it leads to.
  std::filesystem::create_directory_symlink(user, root() / ".quorvane-staging-old/files/link");
  // Here the staging name is itself a link to the user's folder, so it must be unlinked and not
  // emptied.
  std::filesystem::create_directory_symlink(user, root() / ".quorvane-staging-link");
  ASSERT_TRUE(install_kit(packages_.make(draft("1.0.0", {{"a.lua", "a"}})), root(), nullptr, "t", fs_));
  EXPECT_EQ(tree(), (Tree{{"a.lua", "file:a"}}));
  EXPECT_EQ(testing::snapshot(user), (Tree{{"precious.txt", "file:keep me"}}));
}

TEST_F(InstallTest, LinksAreConflictsAndNothingIsWrittenThroughThem) {
  const std::filesystem::path elsewhere = dir_.path() / "elsewhere";
  testing::write_file(elsewhere / "target.lua", "outside");
  std::filesystem::create_directories(root());
  std::filesystem::create_symlink(elsewhere / "target.lua", root() / "a.lua");
  std::filesystem::create_directory_symlink(elsewhere, root() / "mods");
  // The digests match what is reached through the links. A check that followed them would take
  // both files for unchanged kit files, then replace "a.lua" and delete "mods/target.lua", which
  // version 2 drops.
  const InstalledKit previous = recorded(root(), {{"a.lua", "outside"}, {"mods/target.lua", "outside"}});
  const auto kit = install_kit(packages_.make(draft("2.0.0", {{"a.lua", "new"}, {"mods/b.lua", "new"}})), root(),
                               &previous, "t", fs_);
  ASSERT_TRUE(kit) << kit.error().message();
  // A linked file conflicts, and so does a file whose parent folder is a link.
  EXPECT_EQ(kit->conflicts, (std::vector<std::string>{"a.lua", "mods/b.lua"}));
  // Shows that the target was neither overwritten nor deleted, and that no "b.lua" appeared behind
  // the folder link.
  EXPECT_EQ(testing::snapshot(elsewhere), (Tree{{"target.lua", "file:outside"}}));
  EXPECT_EQ(std::filesystem::read_symlink(root() / "a.lua"), elsewhere / "target.lua");
}

TEST_F(InstallTest, FileStates) {
  testing::write_file(root() / "f.txt", "abc");
  std::filesystem::create_directories(root() / "folder");
  EXPECT_EQ(hash_file_if_present(fs_, root() / "f.txt").value(), testing::sha256_hex("abc"));
  // A folder in the file's place still counts as present, unlike the missing path below, which
  // gives nullopt.
  EXPECT_EQ(hash_file_if_present(fs_, root() / "folder").value(), "");
  EXPECT_EQ(hash_file_if_present(fs_, root() / "missing").value(), std::nullopt);
  // A missing parent folder means the file is missing, not that the lookup failed.
  EXPECT_EQ(kit_file_state(fs_, root(), "missing/f.txt").value(), std::nullopt);
  // A regular file where a folder is needed is an error, as the path could not be created there.
  EXPECT_EQ(kit_file_state(fs_, root(), "f.txt/x").error(), std::make_error_code(std::errc::not_a_directory));
  // Repeated and trailing separators make no difference; a leading one and the case of letters do.
  EXPECT_TRUE(paths_equal("a/b", "a//b/"));
  EXPECT_FALSE(paths_equal("/a/b", "a/b"));
  EXPECT_FALSE(paths_equal("a/b", "A/b"));
}

// The upgrade of UpgradeDecidesFileByFile with a failure injected at each file-system call in
// turn: every failing run leaves the root exactly as it was, every run that succeeds (the failure
// hit only a clean-up) leaves the upgraded files.
TEST_F(InstallTest, AFailureAtAnyStepLeavesThePreviousInstallation) {
  const std::vector<KitFileDraft> v1_files = {{"keep.lua", "k1"}, {"a/replaced.lua", "r1"}, {"gone/deep/old.lua", "o1"},
                                             {"edited.lua", "e1"}};
  const ManifestDraft v2 = draft("2.0.0", {{"keep.lua", "k2"},
                                         {"a/replaced.lua", "r2"},
                                         {"edited.lua", "e2"},
                                         {"b/c/new.lua", "n2"},
                                         {"d/new2.lua", "n3"}});
  const KitPackage package = packages_.make(v2);
  const auto set_up = [&](const std::filesystem::path& r) {
    // Clears the result of the last round, including staging folders a failed clean-up left, so
    // that rounds do not affect one another.
    std::filesystem::remove_all(r);
    lay_out(r, v1_files);
    testing::write_file(r / "edited.lua", "user edit");
    testing::write_file(r / "unrelated.txt", "user");
  };

  // A clean run: how many calls, and what success looks like.
  set_up(root());
  const Tree before = tree();
  // Built from the original contents, so "edited.lua" on disk differs from its record in each
  // round.
  const InstalledKit previous = recorded(root(), v1_files);
  // fail_at stays 0, so this wrapper counts the calls and fails none.
  testing::FailingFileSystem counting(fs_);
  ASSERT_TRUE(install_kit(package, root(), &previous, "t", counting));
  // The upper bound of the loop. A run behaves like this one until its injected failure, so the
  // values 1 to total reach each call of the clean run.
  const std::size_t total = counting.calls();
  const Tree upgraded = tree();
  // Guards the test itself: with few calls the loop would pass while checking next to nothing.
  ASSERT_GT(total, 30U);

  int failed = 0;
  for (std::size_t k = 1; k <= total; ++k) {
    set_up(root());
    // A new wrapper for each round, so the count starts from 0 and fail_at = k means the k-th call
    // of this run.
    testing::FailingFileSystem failing(fs_);
    failing.fail_at = k;
    const auto result = install_kit(package, root(), &previous, "t", failing);
    // Call k is at index k - 1 of the log; "?" is used if the run ended before it made k calls.
    const std::string call = failing.log().size() >= k ? failing.log()[k - 1] : "?";
    if (result) {
      // Only clean-up steps may fail without failing the install; what they leave is the staging
      // folder or an emptied folder.
      Tree files_only;
      for (const auto& [path, what] : testing::snapshot_without(root(), kStagingPrefix)) {
        // Folders are left out because a failed clean-up may leave an emptied one, such as
        // "gone/deep", while the files must still be those of the upgrade.
        if (what != "dir") files_only[path] = what;
      }
      Tree upgraded_files;
      for (const auto& [path, what] : upgraded) {
        if (what != "dir") upgraded_files[path] = what;
      }
      EXPECT_EQ(files_only, upgraded_files) << "call " << k << ": " << call;
    } else {
      ++failed;
      // Compares the full tree, folders and staging included, so a failed install must also have
      // undone what it created.
      EXPECT_EQ(tree(), before) << "call " << k << ": " << call << " -> " << result.error().message();
      EXPECT_EQ(result.error().code, Code::InstallFailed) << "call " << k;
    }
  }
  // Makes sure the failure branch was really exercised; otherwise an install that ignored errors
  // could pass the loop.
  EXPECT_GT(failed, 20);
}

TEST_F(InstallTest, PermissionRefusalsAreFolderNotWritable) {
  testing::FailingFileSystem refusing(fs_);
  // The name that rename_no_replace reports to the wrapper. All renames are refused, so the
  // install gets no file into place.
  refusing.fail_operation = "rename";
  refusing.error = std::make_error_code(std::errc::permission_denied);
  const auto result = install_kit(packages_.make(draft("1.0.0", {{"a.lua", "a"}})), root(), nullptr, "t", refusing);
  // The same failing step with an ordinary I/O error gives InstallFailed; the permission error is
  // what selects this code.
  EXPECT_EQ(result.error(), KitError::of(Code::FolderNotWritable));
  // The root holds nothing, so the staging folder was removed after the refusal as well.
  EXPECT_EQ(tree(), Tree{});
}

}  // namespace
}  // namespace install_test
}  // namespace qv::kits_core
