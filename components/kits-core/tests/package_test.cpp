// Tests of reading kit archives made with `zip`: the manifest entry, its size limit, and the
// declared set of files against the archive's entries.
#include "qv/kits_core/package.hpp"

#include <gtest/gtest.h>

#include "kit_fixture.hpp"

namespace qv::kits_core {
namespace package_test {
namespace {

using testing::KitFileDraft;
using testing::ManifestDraft;

// Reads real archives to check that their contents match the manifest exactly. make() writes
// kit.zip from a draft and a separate list of archived files, so a test can let the two disagree,
// and read() opens whatever archive is there at that moment. Each test gets its own fixture, and
// so a fresh folder and an unchanged draft_.
class PackageTest : public ::testing::Test {
 protected:
  std::filesystem::path zip() const { return dir_.path() / "kit.zip"; }

  // The KitFile is destroyed on return, yet a test opens an entry of the package afterwards, so a
  // KitPackage has to work without it.
  std::expected<KitPackage, KitError> read() {
    auto file = KitFile::open(zip());
    if (!file) return std::unexpected(file.error());
    return read_kit_package(*file);
  }

  void make(const ManifestDraft& draft, const std::vector<KitFileDraft>& archived,
            const std::map<std::string, std::string>& extra = {}) {
    testing::make_zip(zip(), testing::manifest_json(draft), archived, extra);
  }

  testing::TempDir dir_;
  ManifestDraft draft_ = [] {
    ManifestDraft draft;
    draft.files = {{"scripts/a.lua", "print('a')"}, {"data/b.json", "{}"}};
    return draft;
  }();
};

TEST_F(PackageTest, AcceptsTheDeclaredFilesAndFolderEntries) {
  // The manifest lists only files. Entries for "files/" and folders that lead to declared files
  // are accepted without being declared.
  make(draft_, draft_.files, {{"files/scripts/", ""}, {"files/", ""}});
  auto package = read();
  ASSERT_TRUE(package) << package.error().message();
  EXPECT_EQ(package->manifest().files.size(), 2U);
  auto entry = package->open_file("scripts/a.lua");
  ASSERT_TRUE(entry);
  std::vector<std::uint8_t> buffer(64);
  const auto n = entry->read(buffer);
  ASSERT_TRUE(n);
  // The buffer is larger than the 10 bytes of content, so only the first *n bytes are compared.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)), "print('a')");
}

TEST_F(PackageTest, RefusesEntriesOutsideTheDeclaredSet) {
  struct Case {
    std::string what;
    std::vector<KitFileDraft> archived;
    std::map<std::string, std::string> extra;
    std::string detail;
  };
  // The row with "Scripts/a.lua" has two faults, since the declared "scripts/a.lua" is also
  // missing. The undeclared entry is the one reported.
  const Case cases[] = {
      {"a file at the root", draft_.files, {{"README.txt", "hola"}}, "entrada no declarada README.txt"},
      {"a folder outside files/", draft_.files, {{"docs/", ""}}, "entrada no declarada docs/"},
      {"a name in another case", {{"Scripts/a.lua", "print('a')"}, {"data/b.json", "{}"}}, {},
       "entrada no declarada files/Scripts/a.lua"},
      {"an undeclared file under files/", draft_.files, {{"files/extra.lua", "x"}},
       "entrada no declarada files/extra.lua"},
      {"a declared file missing", {{"scripts/a.lua", "print('a')"}}, {}, "faltan archivos declarados"},
  };
  for (const Case& c : cases) {
    make(draft_, c.archived, c.extra);
    const auto package = read();
    ASSERT_FALSE(package) << c.what;
    EXPECT_EQ(package.error(), KitError::of(Code::ArchiveInvalid, c.detail)) << c.what;
  }
}

TEST_F(PackageTest, ManifestEntryAndItsSizeLimit) {
  // Pad the manifest with white space after the object to an exact length.
  const std::string json = testing::manifest_json(draft_);
  // White space after the object is valid JSON, so only the size changes: exactly
  // kMaxManifestBytes is accepted and one byte more is refused.
  testing::make_zip(zip(), json + std::string(kMaxManifestBytes - json.size(), ' '), draft_.files);
  EXPECT_TRUE(read());
  testing::make_zip(zip(), json + std::string(kMaxManifestBytes + 1 - json.size(), ' '), draft_.files);
  EXPECT_EQ(read().error(), KitError::of(Code::ArchiveInvalid, "manifiesto demasiado grande"));

  testing::TempDir work;
  testing::write_file(work.path() / "files/scripts/a.lua", "x");
  std::filesystem::remove(zip());
  // Calls zip directly because make_zip always adds a manifest.
  testing::run("cd " + testing::shell_quote(work.path().string()) + " && zip -q -X " +
               testing::shell_quote(zip().string()) + " files/scripts/a.lua");
  EXPECT_EQ(read().error(), KitError::of(Code::ArchiveInvalid, "sin manifiesto"));
}

TEST_F(PackageTest, ManifestProblemsAreReported) {
  testing::make_zip(zip(), R"({"schema":"quorvane-kit/v1"})", draft_.files);
  EXPECT_EQ(read().error().code, Code::ManifestInvalid);
  ManifestDraft bad = draft_;
  bad.files[1].path = "../escape.json";
  // The archive holds the good names, so it doesn't match the manifest either. The path error
  // wins, which shows that the manifest is validated before its files are compared with the
  // entries.
  make(bad, draft_.files);
  EXPECT_EQ(read().error(), KitError::invalid_path("../escape.json", PathReason::DotSegment));
}

TEST_F(PackageTest, NotAZip) {
  testing::write_file(zip(), "this is not an archive");
  const auto package = read();
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().code, Code::ArchiveInvalid);
  EXPECT_FALSE(package.error().detail.empty());
  // A missing file fails on opening with InstallFailed; ArchiveInvalid is for a file that opens
  // but isn't a zip.
  EXPECT_EQ(KitFile::open(dir_.path() / "missing.zip").error().code, Code::InstallFailed);
}

}  // namespace
}  // namespace package_test
}  // namespace qv::kits_core
