// Tests of verify_and_install with real signed packages: the checks in order, the cache file, the
// folder rules between games, and the clean-ups of a previous or an unrecorded installation.
#include "qv/kits_core/flow.hpp"

#include <gtest/gtest.h>

#include "kit_fixture.hpp"
#include "qv/kits_core/package.hpp"
#include "qv/kits_core/signature.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::kits_core {
namespace flow_test {
namespace {

using testing::KitFileDraft;
using testing::ManifestDraft;
using testing::Tree;

// Runs verify_and_install on packages that are really zipped and signed in a temporary folder,
// then compares the result with what is left on disk. The fixture's prepare writes the archive to
// the cache path and fills a request that agrees with it; a test changes one thing and hands the
// request to run, which also records the reported phases. A run is expected to remove the cache
// file whether it succeeds or is refused, so another run needs another prepare.
// clean_previous_root and discard_unrecorded are called separately, after the install, as the
// caller of the flow would do.
constexpr std::string_view kGame = "0190f7a2-1c2b-7d3e-8f40-123456789abc";
// Used for a package or a record that belongs to a different game than the one requested.
constexpr std::string_view kOtherGame = "0190f7a2-1c2b-7d3e-8f40-000000000001";

class FlowTest : public ::testing::Test {
 protected:
  FlowTest() {
    draft_.target = "fivem";
    // One file at the top and one in a folder: a complete installation is three snapshot entries,
    // the two files and "client", which is the 3U checked below.
    draft_.files = {{"fxmanifest.lua", "fx"}, {"client/main.lua", "client"}};
  }

  // Zips the draft into the cache file and fills a request for it, signed for what it claims.
  VerifyInstallRequest prepare(const ManifestDraft& draft, std::optional<SignedRelease> signed_for = std::nullopt) {
    testing::make_zip(cache(), testing::manifest_json(draft), draft.files);
    // The digest is taken from the finished archive, so make_zip has to come first.
    const std::string sha = testing::sha256_hex(testing::read_file(cache()));
    // signed_for changes what the signature vouches for without touching the request, so the two
    // can be made to disagree. By default they match.
    const SignedRelease release = signed_for.value_or(SignedRelease{draft.game_id, draft.version, draft.target, sha});
    VerifyInstallRequest request;
    // The request asks for kGame even when the draft names another game, so a package of the wrong
    // game can be tested.
    request.game_id = std::string(kGame);
    request.catalogue_slug = "my-kit";
    request.cache_file = cache();
    request.version = draft.version;
    request.target = draft.target;
    request.size_bytes = std::filesystem::file_size(cache());
    request.sha256 = sha;
    // The signature covers the archive and the message built from the release, so changing a
    // signed field of the request afterwards makes verification fail.
    request.signature = signer_.sign(cache(), kit_signed_message(release));
    request.public_key = signer_.public_key();
    request.root = dir_.path() / "server/resources/my-kit";
    request.installed_at = "2025-03-01T18:04:05.120Z";
    return request;
  }

  std::expected<InstalledKit, KitError> run(const VerifyInstallRequest& request) {
    // Cleared so that phases_ describes the latest run and not all runs of a test.
    phases_.clear();
    return verify_and_install(
        request, [this](KitPhase phase, std::uint64_t, std::uint64_t) { phases_.push_back(phase); }, fs_);
  }

  // One fixed path, so a new prepare puts its archive where the last one was. The tests create the
  // "cache" folder before they call prepare.
  std::filesystem::path cache() const { return dir_.path() / "cache/kit.zip.part"; }

  testing::TempDir dir_;
  testing::Signer signer_;
  LocalFileSystem fs_;
  ManifestDraft draft_;
  std::vector<KitPhase> phases_;
};

TEST_F(FlowTest, InstallsAVerifiedPackageAndRemovesTheCacheFile) {
  std::filesystem::create_directories(cache().parent_path());
  const VerifyInstallRequest request = prepare(draft_);
  const auto kit = run(request);
  ASSERT_TRUE(kit) << kit.error().message();
  // The whole list is compared, so a second report of the same phase would fail the test too.
  EXPECT_EQ(phases_, std::vector<KitPhase>{KitPhase::Installing});
  EXPECT_EQ(kit->game_id, kGame);
  EXPECT_EQ(kit->target, KitTarget::Fivem);
  EXPECT_EQ(kit->root, request.root);
  EXPECT_EQ(testing::snapshot(request.root),
            (Tree{{"fxmanifest.lua", "file:fx"}, {"client", "dir"}, {"client/main.lua", "file:client"}}));
  EXPECT_FALSE(std::filesystem::exists(cache()));
}

TEST_F(FlowTest, RefusalsInOrderAlwaysRemoveTheCacheFile) {
  struct Case {
    std::string what;
    // Applied after prepare, so the archive and its signature still describe the unchanged request
    // and the case breaks one thing.
    std::function<void(VerifyInstallRequest&)> change;
    KitError error;
  };
  // A second signer, whose public key does not belong to the signature made by signer_.
  const testing::Signer stranger;
  // The length and the digest give the same error. A changed version no longer matches the signed
  // message. The slug is not part of SignedRelease, so a wrong one passes the signature and is
  // caught by the manifest check.
  const Case cases[] = {
      {"length", [](VerifyInstallRequest& r) { r.size_bytes += 1; }, KitError::of(Code::ShaMismatch)},
      {"digest", [](VerifyInstallRequest& r) { r.sha256 = std::string(64, '0'); }, KitError::of(Code::ShaMismatch)},
      {"another key", [&](VerifyInstallRequest& r) { r.public_key = stranger.public_key(); },
       KitError::signature_invalid(SignatureFailure::KeyId)},
      {"signed for another version", [](VerifyInstallRequest& r) { r.version = "1.0.1"; },
       KitError::signature_invalid(SignatureFailure::TrustedComment)},
      {"another slug in the catalogue", [](VerifyInstallRequest& r) { r.catalogue_slug = "other-kit"; },
       KitError::of(Code::ManifestMismatch, "slug")},
      {"missing cache file", [](VerifyInstallRequest& r) { std::filesystem::remove(r.cache_file); },
       KitError::of(Code::InstallFailed, std::make_error_code(std::errc::no_such_file_or_directory).message())},
  };
  for (const Case& c : cases) {
    // Each case starts from a newly built archive, since the case before it ended with the cache
    // file gone.
    std::filesystem::create_directories(cache().parent_path());
    VerifyInstallRequest request = prepare(draft_);
    c.change(request);
    const auto kit = run(request);
    ASSERT_FALSE(kit) << c.what;
    EXPECT_EQ(kit.error(), c.error) << c.what;
    EXPECT_FALSE(std::filesystem::exists(cache())) << c.what;
    // A refusal must come before the destination is touched: the root is not even created.
    EXPECT_FALSE(std::filesystem::exists(request.root)) << c.what;
  }
}

TEST_F(FlowTest, APackageOfAnotherGameIsAMismatchEvenWhenSignedForThisOne) {
  std::filesystem::create_directories(cache().parent_path());
  ManifestDraft other = draft_;
  other.game_id = std::string(kOtherGame);
  // The signature made here is replaced below, because the digest it should name is known only
  // after prepare has built the archive.
  VerifyInstallRequest request = prepare(other, SignedRelease{std::string(kGame), other.version, other.target, ""});
  // Sign for this game with the real digest, so only the manifest check can catch it.
  request.signature = signer_.sign(cache(), kit_signed_message({std::string(kGame), other.version, other.target,
                                                                request.sha256}));
  // The signature names kGame and the true digest, so it holds; the manifest inside still says
  // kOtherGame, and that is what the error reports.
  EXPECT_EQ(run(request).error(), KitError::of(Code::ManifestMismatch, "game_id"));
}

TEST_F(FlowTest, AFolderOfAnotherGamesKitIsRefused) {
  std::filesystem::create_directories(cache().parent_path());
  VerifyInstallRequest request = prepare(draft_);
  InstalledKit others;
  others.game_id = std::string(kOtherGame);
  others.target = KitTarget::Fivem;
  others.root = dir_.path() / "server//resources/my-kit/";  // the same folder, spelled differently
  testing::write_file(others.root / "theirs.lua", "theirs");
  const std::vector<InstalledKit> recorded = {others};
  request.recorded = recorded;
  EXPECT_EQ(run(request).error(), KitError::of(Code::FolderInvalid));
  // The refused run neither added to nor removed from the other game's folder.
  EXPECT_EQ(testing::snapshot(request.root), (Tree{{"theirs.lua", "file:theirs"}}));

  // Through a link to the same folder too.
  std::filesystem::create_directory_symlink(request.root, dir_.path() / "alias");
  // `recorded` holds its own copy of the record, so it keeps the first spelling and can be used
  // again at the end of the test.
  others.root = dir_.path() / "alias";
  const std::vector<InstalledKit> through_link = {others};
  // The refusal removed the cache file, so the archive is built again; the new request also starts
  // without the earlier record.
  request = prepare(draft_);
  request.recorded = through_link;
  EXPECT_EQ(run(request).error(), KitError::of(Code::FolderInvalid));
  // A parent folder is not the same folder as one below it, so a match on the start of the path is
  // not enough.
  EXPECT_FALSE(same_folder(fs_, dir_.path() / "server", request.root));

  // Two GTA V kits share the game's scripts folder.
  InstalledKit gta_other = others;
  gta_other.target = KitTarget::Gtav;
  const std::vector<InstalledKit> gta_recorded = {gta_other};
  EXPECT_TRUE(check_root_free(gta_recorded, kGame, KitTarget::Gtav, request.root, fs_));
  // Sharing depends on the new kit's target as well: the same record blocks a FiveM kit in that
  // folder.
  EXPECT_FALSE(check_root_free(gta_recorded, kGame, KitTarget::Fivem, request.root, fs_));
  // The game's own record never blocks it.
  EXPECT_TRUE(check_root_free(recorded, kOtherGame, KitTarget::Fivem, request.root, fs_));
}

// The install leaves the previous folder alone; it goes only once the caller has recorded the new one.
TEST_F(FlowTest, APreviousInstallationElsewhereStaysUntilItIsCleanedAfterTheSave) {
  std::filesystem::create_directories(cache().parent_path());
  InstalledKit previous;
  previous.game_id = std::string(kGame);
  previous.target = KitTarget::Fivem;
  previous.root = dir_.path() / "old-server/resources/my-kit";
  testing::write_file(previous.root / "old.lua", "old");
  testing::write_file(previous.root / "edited.lua", "changed by the user");
  // The recorded digest of "old.lua" matches the disk, while "edited.lua" is recorded with the
  // digest of "orig" and so counts as changed by the user.
  previous.files = {{"old.lua", testing::sha256_hex("old"), 3}, {"edited.lua", testing::sha256_hex("orig"), 4}};

  VerifyInstallRequest request = prepare(draft_);
  request.previous = previous;
  // Capturing starts before the run, so the zero count below shows that the install itself did no
  // cleaning.
  qv::log::ScopedCapture capture;
  const auto installed = run(request);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(testing::snapshot(previous.root),
            (Tree{{"old.lua", "file:old"}, {"edited.lua", "file:changed by the user"}}));
  EXPECT_EQ(capture.count("kits.previous_root_cleaned"), 0U);

  // Deletes the file that still matches its record and keeps the edited one, which also keeps the
  // folder from being removed.
  clean_previous_root(previous, installed->root, fs_);
  EXPECT_EQ(testing::snapshot(previous.root), (Tree{{"edited.lua", "file:changed by the user"}}));
  EXPECT_EQ(capture.count("kits.previous_root_cleaned"), 1U);
  // Here the record's root is also the current one, so the call must leave the installation whole.
  clean_previous_root(*installed, installed->root, fs_);
  EXPECT_EQ(testing::snapshot(request.root).size(), 3U);

  // Moved back to the old folder, where only the user's file remains: its root is removed when empty.
  std::filesystem::remove(previous.root / "edited.lua");
  // The first run used up the cache file, so moving back needs a new package.
  VerifyInstallRequest back = prepare(draft_);
  back.root = previous.root;
  back.previous = *installed;
  const auto moved_back = run(back);
  ASSERT_TRUE(moved_back);
  // The roles are now swapped: the first new folder is the obsolete one, and as its files are
  // unedited the folder goes with them.
  clean_previous_root(*installed, moved_back->root, fs_);
  EXPECT_FALSE(std::filesystem::exists(request.root));
  EXPECT_EQ(testing::snapshot(previous.root).size(), 3U);
}

// A new installation whose record was not saved goes again, unless it replaced the recorded one in place.
TEST_F(FlowTest, AnUnrecordedInstallationElsewhereIsDiscardedAndThePreviousOneKept) {
  std::filesystem::create_directories(cache().parent_path());
  InstalledKit previous;
  previous.game_id = std::string(kGame);
  previous.target = KitTarget::Fivem;
  previous.root = dir_.path() / "old-server/resources/my-kit";
  testing::write_file(previous.root / "old.lua", "old");
  previous.files = {{"old.lua", testing::sha256_hex("old"), 3}};

  VerifyInstallRequest request = prepare(draft_);
  request.previous = previous;
  const auto installed = run(request);
  ASSERT_TRUE(installed) << installed.error().message();
  // Placed inside the kit's own "client" folder, so discarding has to remove "client/main.lua" and
  // still keep the folder.
  testing::write_file(request.root / "client/user.lua", "added by the user");
  // Runs on files the kit has just installed, so both go, while the user's file and the previous
  // installation stay.
  discard_unrecorded(*installed, previous, fs_);
  EXPECT_EQ(testing::snapshot(request.root), (Tree{{"client", "dir"}, {"client/user.lua", "file:added by the user"}}));
  EXPECT_EQ(testing::snapshot(previous.root), (Tree{{"old.lua", "file:old"}}));

  // In place over the recorded installation, the new files are what is on disk: they stay.
  VerifyInstallRequest in_place = prepare(draft_);
  in_place.root = previous.root;
  in_place.previous = previous;
  const auto replaced = run(in_place);
  ASSERT_TRUE(replaced) << replaced.error().message();
  // Taken after the replacement, so the comparison below shows that discard_unrecorded changed
  // nothing, not that the install did.
  const Tree on_disk = testing::snapshot(previous.root);
  discard_unrecorded(*replaced, previous, fs_);
  EXPECT_EQ(testing::snapshot(previous.root), on_disk);
}

TEST_F(FlowTest, ThePackageIsReadFromTheVerifiedFileNotItsPath) {
  std::filesystem::create_directories(cache().parent_path());
  // The request is not needed here, just the archive that prepare leaves at the cache path.
  prepare(draft_);
  auto file = KitFile::open(cache());
  ASSERT_TRUE(file);
  // Another archive is put at the path after the file was opened and checked.
  ManifestDraft swapped = draft_;
  swapped.files = {{"fxmanifest.lua", "evil"}};
  const std::filesystem::path other = dir_.path() / "other.zip";
  testing::make_zip(other, testing::manifest_json(swapped), swapped.files);
  // The name now leads to the second archive, while `file` stays open on the first.
  std::filesystem::rename(other, cache());
  const auto package = read_kit_package(*file);
  ASSERT_TRUE(package);
  // Two files means the manifest came from the first archive; the swapped one lists a single file.
  EXPECT_EQ(package->manifest().files.size(), 2U);
}

}  // namespace
}  // namespace flow_test
}  // namespace qv::kits_core
