// Tests of the agent's own installation as the update backend replaces it, on prefixes laid out as
// `cmake --install` lays them out, and of the failures of the self-update layer as the update
// service reports them.
#include "main/update_ports.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "qv/log/capture_sink.hpp"
#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/testing/zip_entries.hpp"
#include "updates/services/plugin_backend.hpp"

namespace qv::app::main {
namespace update_ports_test {
namespace {

namespace fs = std::filesystem;
using updates_core::SelfUpdateError;
using updates_core::UpdateFailure;

// Keeps the last executable the agent asked to restart into. An empty `program` means no restart
// was requested, which the refusal test relies on.
class RecordedRestart final : public shell::AppRestart {
 public:
  void request_restart(fs::path executable) override { program = std::move(executable); }
  std::optional<fs::path> program;
};

TEST(InstalledAgent, PutsAPackageInPlaceAsTheCurrentVersionAndRestartsIntoIt) {
  qv::testing::TempFolder home("qv-installed-agent-");
  // The prefix starts with 0.1.44153 as its installed version. The returned program path is the
  // agent's only input: everything else about the installation is found from it.
  const fs::path program = qv::testing::lay_out_prefix(home.path() / "prefix", "0.1.44153", "#!/bin/sh\n");
  RecordedRestart restart;
  InstalledAgent agent(program, restart);
  ASSERT_TRUE(agent.find().has_value());

  // Each entry carries its Unix type and permission bits, so the archive describes a folder and an
  // executable file rather than bare bytes.
  const std::string package = qv::testing::zip_entries({{"bin/", "", S_IFDIR | 0755},
                                                        {"bin/quorvane-agent", "#!/bin/sh\necho next\n", S_IFREG | 0755}});
  const auto installed = agent.install_package(package, "0.1.45000");
  ASSERT_TRUE(installed.has_value()) << installed.error().description;
  const fs::path root = home.path() / "prefix" / "lib" / "quorvane";
  // The answer names the program inside its own version folder, not through the `current` link, so
  // it keeps meaning this version if the link moves later.
  EXPECT_EQ(*installed, root / "versions" / "0.1.45000" / "bin" / "quorvane-agent");
  // `read_symlink` gives the stored target without resolving it, so this also requires the link to
  // be relative to the root. An absolute link to the same folder would not match.
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.1.45000"));
  agent.restart(*installed);
  EXPECT_EQ(restart.program, *installed);
}

// What the layer refuses, and the reason and log each refusal becomes.
TEST(InstalledAgent, TheLayersRefusalsAsTheUpdateServiceReportsThem) {
  qv::testing::TempFolder home("qv-installed-agent-");
  const fs::path program = qv::testing::lay_out_prefix(home.path() / "prefix", "0.1.44153", "#!/bin/sh\n");
  fs::create_directories(home.path() / "build");
  RecordedRestart restart;
  InstalledAgent installed(program, restart);
  // The `build` folder exists but has no version folders or `current` link around it, so this
  // agent stands for a program run from outside an installation.
  InstalledAgent build_tree(home.path() / "build" / "quorvane-agent", restart);
  qv::log::ScopedCapture logs;

  const auto not_installed = build_tree.find();
  ASSERT_FALSE(not_installed.has_value());
  EXPECT_EQ(not_installed.error().kind, SelfUpdateError::Kind::Unsupported);
  // The mapping does two things at once: it returns the reason and writes the log event. The
  // counts below therefore depend on how many errors have been mapped so far.
  EXPECT_EQ(updates::map_plugin_error(not_installed.error()), UpdateFailure::UnsupportedPlatform);
  EXPECT_EQ(logs.count("update.unsupported_platform"), 1U);

  const auto not_a_zip = installed.install_package("not a zip", "0.1.45000");
  ASSERT_FALSE(not_a_zip.has_value());
  EXPECT_EQ(not_a_zip.error().kind, SelfUpdateError::Kind::Package);
  EXPECT_EQ(updates::map_plugin_error(not_a_zip.error()), UpdateFailure::Server);
  // The entry name climbs out of the folder it would be unpacked into. It must be refused as a bad
  // package, although the zip itself is well formed.
  const std::string escaping = qv::testing::zip_entries({{"../bin/quorvane-agent", "x", S_IFREG | 0755}});
  const auto dot_dot = installed.install_package(escaping, "0.1.45000");
  ASSERT_FALSE(dot_dot.has_value());
  EXPECT_EQ(updates::map_plugin_error(dot_dot.error()), UpdateFailure::Server);
  // The two are `not_a_zip` and `dot_dot`. The unsupported installation was logged under its own
  // key, and the `Io` error at the end has not been mapped yet.
  ASSERT_EQ(logs.count("update.plugin_error"), 2U);
  EXPECT_EQ(logs.sink().events_with_key("update.plugin_error")[0].text("error"), not_a_zip.error().description);
  // Neither refused package moved the link: 0.1.44153 is still current after two attempts to
  // install 0.1.45000.
  EXPECT_EQ(fs::read_symlink(home.path() / "prefix" / "lib" / "quorvane" / "current"), fs::path("versions/0.1.44153"));
  EXPECT_FALSE(restart.program.has_value());
  // Built by hand, since no step here makes the disk fail. An `Io` failure counts as `Network`,
  // while a bad package counts as `Server`.
  EXPECT_EQ(updates::map_plugin_error(SelfUpdateError{SelfUpdateError::Kind::Io, "disco lleno"}), UpdateFailure::Network);
}

}  // namespace
}  // namespace update_ports_test
}  // namespace qv::app::main
