// Tests of the system facts: os-release reading, the snapshot, the Linux probe and the command.
#include "diagnostics/system_info.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "diagnostics/commands/system_info_command.hpp"
#include "diagnostics/fake/fake_system_probe.hpp"
#include "diagnostics/linux/linux_system_probe.hpp"
#include "diagnostics/os_release.hpp"
#include "qv/json/writer.hpp"
#include "support.hpp"

namespace qv::app::diagnostics {
namespace system_info_test {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// Follows the system facts from raw text to the command: parse_os_release turns os-release text
// into a map, system_info joins a probe's answers into one snapshot, and diagnostics_system_info
// delivers such a snapshot from the blocking pool. FakeSystemProbe supplies chosen answers where
// exact values matter, while the LinuxSystemProbe tests use files on disk and the running kernel.
TEST(ParseOsRelease, ReadsAssignmentsWithShellQuoting) {
  const char* text =
      "# comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID='12'\n"
      "ID=debian\n"
      "\n"
      "  PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME \\n\"  \r\n"
      "not an assignment\n"
      "BAD KEY=x\n"
      "ID=override";
  // A later assignment wins, so ID ends as "override". Lines without a usable key are skipped: one
  // has no '=', the other has a space in its key. Inside double quotes a backslash escapes a
  // quote, a backslash or a dollar sign, but \n stays two characters, as in the shell. The blanks
  // around PRETTY_NAME's line and its carriage return are dropped.
  EXPECT_EQ(parse_os_release(text), (Values{{"NAME", "Debian GNU/Linux"},
                                            {"VERSION_ID", "12"},
                                            {"ID", "override"},
                                            {"PRETTY_NAME", "Say \"hi\" \\ $HOME \\n"}}));
  EXPECT_EQ(parse_os_release(""), Values{});
}

TEST(SystemInfo, SnapshotOfALinuxMachine) {
  struct Case {
    const char* what;
    std::optional<std::string> os_release;
    std::optional<KernelFacts> kernel;
    bool chrome;
    const char* name;
    std::optional<std::string> version;
    const char* arch;
    bool meets;
  };
  // The rows show the fallbacks. BUILD_ID serves as the version when VERSION_ID is absent, a
  // missing or empty NAME gives "Linux", and an empty VERSION_ID counts as no version, which fails
  // the requirements. Without kernel facts the architecture is still "x86_64", so that machine
  // passes.
  const std::vector<Case> cases = {
      {"debian", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", KernelFacts{"Linux", "6.1", "x86_64"}, true,
       "Debian GNU/Linux", "12", "x86_64", true},
      {"rolling release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", KernelFacts{"Linux", "6.9", "x86_64"}, true,
       "Arch Linux", "rolling", "x86_64", true},
      {"no os-release", std::nullopt, KernelFacts{"Linux", "6.1", "x86_64"}, true, "Linux", std::nullopt, "x86_64",
       false},
      {"empty values", "NAME=\nVERSION_ID=\"\"\n", KernelFacts{"Linux", "6.1", "x86_64"}, true, "Linux", std::nullopt,
       "x86_64", false},
      {"arm board", "NAME=Debian\nVERSION_ID=12\n", KernelFacts{"Linux", "6.1", "aarch64"}, true, "Debian", "12",
       "aarch64", false},
      {"no chrome", "NAME=Debian\nVERSION_ID=12\n", KernelFacts{"Linux", "6.1", "x86_64"}, false, "Debian", "12",
       "x86_64", false},
      {"uname fails", "NAME=Debian\nVERSION_ID=12\n", std::nullopt, true, "Debian", "12", "x86_64", true},
  };
  for (const Case& c : cases) {
    FakeSystemProbe probe;
    probe.os_release_text = c.os_release;
    probe.kernel_facts = c.kernel;
    // The fake has a browser path by default, so only a row without one has to change it.
    if (!c.chrome) probe.chrome.reset();
    const SystemInfo info = system_info(probe);
    EXPECT_EQ(info.os_family, "linux") << c.what;
    EXPECT_EQ(info.os_name, c.name) << c.what;
    EXPECT_EQ(info.os_display_version, c.version) << c.what;
    EXPECT_EQ(info.os_build, std::nullopt) << c.what;
    EXPECT_EQ(info.arch, c.arch) << c.what;
    // No row sets an engine version, so this is the fake's default coming through unchanged.
    EXPECT_EQ(info.webview2_version, "2.42.5") << c.what;
    EXPECT_EQ(info.chrome_path.has_value(), c.chrome) << c.what;
    EXPECT_EQ(info.meets_requirements, c.meets) << c.what;
  }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before setenv runs, because the text that getenv points to may be changed or freed by
    // it.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // Unset and empty are different states: a variable that did not exist before is removed again,
    // not left as an empty one.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the old value a second time, possibly over a newer setting.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a bare pointer, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemInfo, ChromePathHidesTheHomeFolderAndJsonKeepsTheOrder) {
  const ScopedEnv home("HOME", "/home/ana");
  // Emptied so that a value set on the machine running the test cannot affect the path.
  const ScopedEnv profile("USERPROFILE", "");
  FakeSystemProbe probe;
  probe.chrome = "/home/ana/.local/chrome/chrome";
  const SystemInfo info = system_info(probe);
  EXPECT_EQ(info.chrome_path, "~/.local/chrome/chrome");
  // Compared as text, which checks the key order as well and shows that an absent os_build is
  // written as null, not left out.
  EXPECT_EQ(json::to_text(json::write(info)),
            R"({"os_family":"linux","os_name":"Debian GNU/Linux","os_display_version":"12","os_build":null,)"
            R"("arch":"x86_64","webview2_version":"2.42.5","chrome_path":"~/.local/chrome/chrome",)"
            R"("meets_requirements":true})");
}

TEST(LinuxSystemProbe, ReadsTheFirstReadableOsReleaseAndTheKernel) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "os-release", "NAME=Test\nVERSION_ID=1\n");
  // The paths are tried in order and the missing one is passed over. Both callbacks are empty,
  // which the probe has to answer with "not found" rather than by calling them.
  LinuxSystemProbe probe({}, {}, {dir.path() / "missing", dir.path() / "os-release"});
  EXPECT_EQ(probe.os_release(), "NAME=Test\nVERSION_ID=1\n");
  const std::optional<KernelFacts> kernel = probe.kernel();
  ASSERT_TRUE(kernel.has_value());
  EXPECT_EQ(kernel->sysname, "Linux");
  EXPECT_FALSE(kernel->machine.empty());
  EXPECT_EQ(probe.find_chrome(), std::nullopt);
  EXPECT_EQ(probe.web_engine_version(), std::nullopt);

  LinuxSystemProbe nothing({}, {}, {dir.path() / "missing"});
  EXPECT_EQ(nothing.os_release(), std::nullopt);

  LinuxSystemProbe wired([] { return std::optional<std::filesystem::path>("/opt/google/chrome/chrome"); },
                         [] { return std::optional<std::string>("2.44.0"); });
  EXPECT_EQ(wired.find_chrome(), std::filesystem::path("/opt/google/chrome/chrome"));
  EXPECT_EQ(wired.web_engine_version(), "2.44.0");
}

// The result depends on the machine that runs the test: it needs x86_64 Linux with an os-release
// that yields a version. Only the browser path is supplied, so a machine without a browser passes
// too.
TEST(LinuxSystemProbe, ThisMachineIsASupportedLinux) {
  LinuxSystemProbe probe([] { return std::optional<std::filesystem::path>("/usr/bin/chromium"); }, {});
  const SystemInfo info = system_info(probe);
  EXPECT_EQ(info.os_family, "linux");
  EXPECT_EQ(info.arch, "x86_64");
  EXPECT_TRUE(info.os_display_version.has_value());
  EXPECT_TRUE(info.meets_requirements);
}

TEST(DiagnosticsSystemInfoCommand, ReadsTheFactsOnTheBlockingPool) {
  async::Runtime runtime;
  FakeSystemProbe probe;
  const auto answer = async::block_on(runtime, diagnostics_system_info(runtime, probe));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->os_name, "Debian GNU/Linux");
  const std::vector<std::string> threads = probe.call_threads();
  // The fake notes the thread of its calls. Four are expected, each on a thread named
  // "rt-blocking", so that slow file or system reads do not hold up the runtime's other work.
  ASSERT_EQ(threads.size(), 4u);
  for (const std::string& name : threads) EXPECT_EQ(name, "rt-blocking");
}

}  // namespace
}  // namespace system_info_test
}  // namespace qv::app::diagnostics
