// Tests of installing an agent package on real folders, with zips made by libzip at test time:
// the new version in place and current, every refused package leaving the prefix as it was, and
// a reader that never finds the current link naming a missing folder.
#include "qv/updates_core/install_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/testing/zip_entries.hpp"

namespace qv::updates_core {
namespace install_package_test {
namespace {

namespace fs = std::filesystem;
using Kind = SelfUpdateError::Kind;
using qv::testing::ZipEntry;

// Runs install_package against a real prefix in a temporary folder and judges it by what is on
// disk afterwards. The fixture lays out kRunning as the installed version and locates it; the
// tests then offer a zip under the name kNext. Refusals are checked by comparing a snapshot taken
// before the call with one taken after it. The last test runs a second thread that keeps opening
// the launcher while versions are replaced.
constexpr const char* kRunning = "0.1.44153";
constexpr const char* kNext = "0.1.44154";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a content
// mismatch in the caller's comparison.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below `folder`: each path with its kind, mode and content or link target.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // The iterator lists links to folders but does not enter them, so the files behind "current" are
  // not read a second time.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // lstat describes a link itself. With stat the link would be followed and the S_ISLNK branch
    // below could not be reached.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // st_mode holds both the file type and the permission bits, so a change of either one alters
    // the recorded text.
    std::string what = std::to_string(info.st_mode) + " ";
    if (S_ISLNK(info.st_mode)) {
      what += "-> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      what += read_all(entry.path());
    }
    out[fs::relative(entry.path(), folder).string()] = what;
  }
  return out;
}

// The package that must be accepted. It has a folder entry before its file, a file whose parent
// "share/quorvane" has no entry of its own and so must be created on the way, two different file
// modes and a folder that stays empty.
std::vector<ZipEntry> good_entries() {
  return {{"bin/", "", S_IFDIR | 0755},
          {"bin/quorvane-agent", "#!/bin/sh\necho next\n", S_IFREG | 0755},
          {"share/quorvane/notes.txt", "notas", S_IFREG | 0644},
          {"share/empty/", "", S_IFDIR | 0755}};
}

// The result differs from an accepted package by this one entry, so a refusal can be put down to
// it.
std::vector<ZipEntry> with(ZipEntry extra) {
  std::vector<ZipEntry> entries = good_entries();
  entries.push_back(std::move(extra));
  return entries;
}

// libzip refuses to write one name twice: the second name is written apart and then renamed in
// the bytes (local header and central directory alike; names carry no checksum).
std::string name_twice() {
  // The placeholder has the same nine characters of length as the final name. Replacing it
  // therefore moves no byte, and the offsets and name lengths stored in the zip stay right.
  std::string zip = qv::testing::zip_entries(with({"share/quorvane/notes.tx_", "otra", S_IFREG | 0644}));
  // The search resumes at the place just rewritten, which no longer matches, so it goes on to the
  // next occurrence and the loop ends.
  for (std::size_t at = zip.find("notes.tx_"); at != std::string::npos; at = zip.find("notes.tx_", at)) {
    zip.replace(at, 9, "notes.txt");
  }
  return zip;
}

class InstallPackageTest : public ::testing::Test {
 protected:
  // The lookup is done here and not in a member initializer because ASSERT_TRUE needs a void
  // function to return from.
  void SetUp() override {
    auto found = find_installation(program_);
    ASSERT_TRUE(found) << found.error().description;
    at_ = *found;
  }

  // Members are initialized in the order they are declared, and that order matters: prefix_ is
  // built from home_, program_ from prefix_. Moving one above its source would use an object
  // before it exists.
  qv::testing::TempFolder home_{"qv-install-package-test-"};
  fs::path prefix_ = home_ / "prefix";
  fs::path program_ = qv::testing::lay_out_prefix(prefix_, kRunning, "#!/bin/sh\necho running\n");
  fs::path root_ = prefix_ / "lib" / "quorvane";
  Installation at_;
};

TEST_F(InstallPackageTest, ThePackageBecomesTheCurrentVersionWithItsModes) {
  const auto program = install_package(at_, qv::testing::zip_entries(good_entries()), kNext);
  ASSERT_TRUE(program) << program.error().description;
  EXPECT_EQ(*program, at_.program(kNext));
  // The link target is relative to root_, so it names the version folder without the prefix's own
  // path.
  EXPECT_EQ(fs::read_symlink(root_ / "current"), fs::path("versions") / kNext);
  // Read through the launcher in the prefix, which reaches the new program once "current" names
  // the new version.
  EXPECT_EQ(read_all(prefix_ / "bin" / "quorvane-agent"), "#!/bin/sh\necho next\n");
  EXPECT_EQ(fs::status(*program).permissions(), fs::perms(0755));
  const fs::path notes = root_ / "versions" / kNext / "share" / "quorvane" / "notes.txt";
  EXPECT_EQ(read_all(notes), "notas");
  EXPECT_EQ(fs::status(notes).permissions(), fs::perms(0644));
  EXPECT_TRUE(fs::is_directory(root_ / "versions" / kNext / "share" / "empty"));
  // The running version stays until the new one has started; nothing of the staging is left.
  EXPECT_TRUE(fs::exists(program_));
  std::vector<std::string> versions;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "versions")) {
    versions.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted before the comparison.
  // Comparing the whole list also reveals a leftover staging folder, which a check for the two
  // versions alone would miss.
  std::sort(versions.begin(), versions.end());
  EXPECT_EQ(versions, (std::vector<std::string>{kRunning, kNext}));
}

TEST_F(InstallPackageTest, ARefusedPackageChangesNothing) {
  // Kept as bytes so that the cut-off cases below are damaged copies of a package that would be
  // accepted.
  const std::string good = qv::testing::zip_entries(good_entries());
  struct Case {
    const char* name;
    std::string package;
  };
  // Most rows add one bad entry to the good package; the others lack a usable program or are
  // damaged or missing zips. Seen from a version folder, "../evil" would land in versions and
  // "bin/../../../evil" in root_, both inside the snapshot. A zip keeps its directory and end
  // record at the back, so losing the last byte is enough to spoil it.
  const Case cases[] = {
      {"a \"..\" entry", qv::testing::zip_entries(with({"../evil", "x", S_IFREG | 0644}))},
      {"a \"..\" inside a path", qv::testing::zip_entries(with({"bin/../../../evil", "x", S_IFREG | 0644}))},
      {"an absolute path", qv::testing::zip_entries(with({"/tmp/evil", "x", S_IFREG | 0644}))},
      {"an empty component", qv::testing::zip_entries(with({"bin//evil", "x", S_IFREG | 0644}))},
      {"a \".\" component", qv::testing::zip_entries(with({"./bin/evil", "x", S_IFREG | 0644}))},
      {"a link", qv::testing::zip_entries(with({"bin/passwd", "/etc/passwd", S_IFLNK | 0777}))},
      {"a character device", qv::testing::zip_entries(with({"bin/null", "", S_IFCHR | 0666}))},
      {"a pipe", qv::testing::zip_entries(with({"bin/pipe", "", S_IFIFO | 0644}))},
      {"a name twice", name_twice()},
      {"a file where a folder must be", qv::testing::zip_entries(with({"share/quorvane/notes.txt/x", "x", S_IFREG | 0644}))},
      {"no program", qv::testing::zip_entries({{"share/notes.txt", "x", S_IFREG | 0644}})},
      {"a program that is not executable",
       qv::testing::zip_entries({{"bin/quorvane-agent", "#!/bin/sh\n", S_IFREG | 0644}})},
      {"a truncated zip", good.substr(0, good.size() / 2)},
      {"a zip without its last byte", good.substr(0, good.size() - 1)},
      {"no zip at all", std::string(4096, 'Z')},
      {"nothing", std::string()},
  };
  // Taken once for the whole table: something left behind by one case would also show in the cases
  // after it.
  const auto before = snapshot(prefix_);
  for (const Case& c : cases) {
    const auto installed = install_package(at_, c.package, kNext);
    // This has to be an ASSERT, since the next line reads error(), which exists only for a failed
    // result.
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().kind, Kind::Package) << c.name << ": " << installed.error().description;
    EXPECT_EQ(snapshot(prefix_), before) << c.name;
  }
  // These two places lie outside prefix_, so the snapshots cannot show a file written there.
  EXPECT_FALSE(fs::exists(home_ / "evil"));
  EXPECT_FALSE(fs::exists("/tmp/evil"));
}

TEST_F(InstallPackageTest, TheVersionMustBeANewFolder) {
  const std::string package = qv::testing::zip_entries(good_entries());
  const auto before = snapshot(prefix_);
  // The first text is a proper version, but its folder is the one in use; the others are not three
  // dotted numbers. The package itself is good, yet the error kind is still Package.
  for (const char* version : {kRunning, "latest", "0.1", "../0.1.44154", ""}) {
    const auto installed = install_package(at_, package, version);
    ASSERT_FALSE(installed) << version;
    EXPECT_EQ(installed.error().kind, Kind::Package) << version;
    EXPECT_EQ(snapshot(prefix_), before) << version;
  }
  // A folder of the same version that an interrupted install left, which no link names, is replaced.
  fs::create_directories(root_ / "versions" / kNext / "bin");
  // The extra file tells replacing from merging: unpacking over the old folder would leave it in
  // place.
  std::ofstream(root_ / "versions" / kNext / "stale") << "x";
  ASSERT_TRUE(install_package(at_, package, kNext));
  EXPECT_FALSE(fs::exists(root_ / "versions" / kNext / "stale"));
  EXPECT_EQ(fs::read_symlink(root_ / "current"), fs::path("versions") / kNext);
}

TEST_F(InstallPackageTest, AVersionsFolderThatTurnedReadOnlyFailsAsIoAndChangesNothing) {
  const auto before = snapshot(prefix_);
  {
    // at_ was found in SetUp while the folder was still writable, so the failure arises inside
    // install_package and is reported as Io and not as an unsupported installation. The inner
    // block ends the guard before the second snapshot, because the folder's mode is part of what
    // is compared.
    qv::testing::ReadOnlyFolder read_only(root_ / "versions");
    const auto installed = install_package(at_, qv::testing::zip_entries(good_entries()), kNext);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, Kind::Io) << installed.error().description;
  }
  EXPECT_EQ(snapshot(prefix_), before);
}

TEST_F(InstallPackageTest, AReaderNeverFindsTheCurrentLinkNamingAMissingFolder) {
  const fs::path launcher = prefix_ / "bin" / "quorvane-agent";
  // The three atomics are what the two threads share: done stops the reader, and the counters
  // carry its findings back.
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Opening the launcher follows the "current" link into a version folder, so it fails at a
      // moment when that link is absent or names a removed folder.
      const int fd = ::open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        misses.fetch_add(1);
      } else {
        ::close(fd);
      }
      reads.fetch_add(1);
    }
  });
  while (reads.load() == 0) std::this_thread::yield();
  // A copy, because the loop changes running_version after every install while at_ stays as SetUp
  // found it.
  Installation running = at_;
  // Ten versions in a row, 0.1.44154 to 0.1.44163, give the reader ten link swaps to run into.
  for (int patch = 44154; patch < 44164; ++patch) {
    const std::string version = "0.1." + std::to_string(patch);
    const auto installed = install_package(running, qv::testing::zip_entries(good_entries()), version);
    ASSERT_TRUE(installed) << installed.error().description;
    // The new version starts and removes the one before it.
    running.running_version = version;
    // Removing the old folder is what makes a late link visible: while that folder still existed,
    // a link naming it would open without a miss.
    ASSERT_TRUE(remove_other_versions(running));
  }
  // Must come before join(), since the reader loops until it sees this flag.
  done.store(true);
  reader.join();
  EXPECT_EQ(misses.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_GT(reads.load(), 0);
  // Each round removed the version before it, so the last one installed stands alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "versions"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace install_package_test
}  // namespace qv::updates_core
