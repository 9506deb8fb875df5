// Tests of the versioned installation on real folders: finding it from the running program,
// refusing what is not one or cannot be written, swapping the link and removing old versions.
#include "qv/updates_core/installation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::updates_core {
namespace installation_test {
namespace {

namespace fs = std::filesystem;
using Kind = SelfUpdateError::Kind;

// Sets up a prefix with version 0.1.44153 for tests of finding, switching and tidying an
// installation on a real file system. find_installation turns a program path into an Installation,
// which current_version, make_current and remove_other_versions then work on. Tests change links
// and folders by hand between these calls to produce states that a normal run would seldom show.
// The members depend on their order, as each path is built from the ones above it.
class InstallationTest : public ::testing::Test {
 protected:
  qv::testing::TempFolder home_{"qv-installation-test-"};
  fs::path prefix_ = home_ / "prefix";
  fs::path program_ = qv::testing::lay_out_prefix(prefix_, "0.1.44153", "#!/bin/sh\n");
  fs::path root_ = prefix_ / "lib" / "quorvane";
};

TEST_F(InstallationTest, TheRunningProgramFindsItsInstallationThroughAnyOfItsLinks) {
  // The real file, the launcher in the prefix and the path through "current" must all lead to the
  // same root and version.
  for (const fs::path& launched : {program_, prefix_ / "bin" / "quorvane-agent", root_ / "current" / kAgentProgram}) {
    const auto found = find_installation(launched);
    ASSERT_TRUE(found) << launched << ": " << found.error().description;
    // Compared with the canonical path because the temporary folder may itself be reached through
    // a link.
    EXPECT_EQ(found->root, fs::canonical(root_));
    EXPECT_EQ(found->running_version, "0.1.44153");
    EXPECT_EQ(current_version(*found), "0.1.44153");
    // No folder for 0.1.44154 exists here: program() puts a path together without looking for it
    // on disk.
    EXPECT_EQ(found->program("0.1.44154"), fs::canonical(root_) / "versions" / "0.1.44154" / "bin" / "quorvane-agent");
    EXPECT_EQ(found->launcher(), fs::canonical(prefix_) / "bin" / "quorvane-agent");
  }
}

TEST_F(InstallationTest, WhatIsNoVersionedInstallationIsUnsupported) {
  struct Case {
    const char* name;
    // A function and not a finished path, so that the folders are changed when the case's turn
    // comes. Done while the table is built, the changes of later rows would already be in place
    // for the first one.
    std::function<fs::path()> arrange;  // answers the program to look from
  };
  const Case cases[] = {
      {"a program outside any layout",
       [&] {
         fs::create_directories(home_ / "build");
         std::ofstream(home_ / "build" / "quorvane-agent") << "x";
         return home_ / "build" / "quorvane-agent";
       }},
      {"a version folder that is no version",
       [&] {
         // The layout and the program file are complete, which leaves the name "latest" as the
         // reason for the refusal.
         fs::create_directories(root_ / "versions" / "latest" / "bin");
         std::ofstream(root_ / "versions" / "latest" / "bin" / "quorvane-agent") << "x";
         return root_ / "versions" / "latest" / "bin" / "quorvane-agent";
       }},
      {"a program that does not exist", [&] { return root_ / "versions" / "0.1.1" / "bin" / "quorvane-agent"; }},
      {"no current link",
       [&] {
         fs::remove(root_ / "current");
         return program_;
       }},
      {"a current link naming a folder outside the versions",
       [&] {
         fs::remove(root_ / "current");
         // /usr exists, so the link does not dangle; it is refused for where it points.
         fs::create_directory_symlink("/usr", root_ / "current");
         return program_;
       }},
  };
  for (const Case& c : cases) {
    const auto found = find_installation(c.arrange());
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error().kind, Kind::Unsupported) << c.name;
    EXPECT_FALSE(found.error().description.empty()) << c.name;
    // Puts the link back for the next case. Removing a missing link is no error, but creating one
    // over an existing name would throw, so the removal comes first whether or not the case had
    // touched it.
    fs::remove(root_ / "current");
    fs::create_symlink("versions/0.1.44153", root_ / "current");
  }
}

TEST_F(InstallationTest, APrefixThisUserCannotWriteIsUnsupportedForAnUpdateButStillReadable) {
  // An update writes to both folders: the link changes in root_, new versions appear in versions.
  // Either one being read-only is enough for a refusal.
  for (const fs::path& folder : {root_, root_ / "versions"}) {
    qv::testing::ReadOnlyFolder read_only(folder);
    const auto found = find_installation(program_);
    ASSERT_FALSE(found) << folder;
    EXPECT_EQ(found.error().kind, Kind::Unsupported);
    // The message has to name the folder that cannot be written, so that the user can tell which
    // one it is.
    EXPECT_NE(found.error().description.find(folder.string()), std::string::npos) << found.error().description;
    // Reading asks for no write access, so the running version can still be told in a prefix that
    // cannot be updated.
    const auto read = read_installation(program_);
    ASSERT_TRUE(read) << read.error().description;
    EXPECT_EQ(read->running_version, "0.1.44153");
  }
  // With the guards gone the same call succeeds, so the refusals above came from the permissions
  // alone.
  EXPECT_TRUE(find_installation(program_));
}

TEST_F(InstallationTest, MakingAVersionCurrentNeedsItsFolder) {
  const auto at = find_installation(program_);
  ASSERT_TRUE(at);
  const auto missing = make_current(*at, "0.1.50000");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::Io);
  // A refused switch leaves the link on the version it named before.
  EXPECT_EQ(current_version(*at), "0.1.44153");

  // An empty folder will do: make_current asks for the version's folder, not for a program in it.
  fs::create_directories(root_ / "versions" / "0.1.50000");
  ASSERT_TRUE(make_current(*at, "0.1.50000"));
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "versions/0.1.50000");
  ASSERT_TRUE(make_current(*at, "0.1.44153"));
  EXPECT_EQ(current_version(*at), "0.1.44153");
  // After two switches root_ holds nothing but its two regular names, so no helper link was left
  // beside "current".
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
    EXPECT_TRUE(entry.path().filename() == "current" || entry.path().filename() == "versions") << entry.path();
  }
}

TEST_F(InstallationTest, TheStartedVersionRemovesEveryOtherButTheCurrentOne) {
  // An older version, a newer one that becomes current below, and a staging folder from an
  // unfinished install. The first and the last must go.
  for (const char* version : {"0.1.40000", "0.1.44154", ".staging-0.1.44155-abc123"}) {
    fs::create_directories(root_ / "versions" / version / "bin");
    std::ofstream(root_ / "versions" / version / "bin" / "quorvane-agent") << version;
  }
  // A stray link in root_ that names a version about to be removed; it has to disappear as well.
  fs::create_symlink("versions/0.1.40000", root_ / ".current-leftover");
  // The running version is not the current one: a newer one was installed while it ran.
  fs::remove(root_ / "current");
  fs::create_symlink("versions/0.1.44154", root_ / "current");
  const auto at = find_installation(program_);
  ASSERT_TRUE(at);

  ASSERT_TRUE(remove_other_versions(*at));
  EXPECT_TRUE(fs::exists(program_));
  EXPECT_TRUE(fs::exists(root_ / "versions" / "0.1.44154" / "bin" / "quorvane-agent"));
  EXPECT_FALSE(fs::exists(root_ / "versions" / "0.1.40000"));
  EXPECT_FALSE(fs::exists(root_ / "versions" / ".staging-0.1.44155-abc123"));
  // exists() would follow the link to the removed 0.1.40000 and answer false even if the link were
  // still there, so the link itself is asked for.
  EXPECT_FALSE(fs::is_symlink(root_ / ".current-leftover"));
  // The launcher leads through "current", so this also shows that the link still names a folder
  // that exists.
  EXPECT_TRUE(fs::exists(prefix_ / "bin" / "quorvane-agent"));
}

}  // namespace
}  // namespace installation_test
}  // namespace qv::updates_core
