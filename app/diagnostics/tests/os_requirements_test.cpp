// Tests of the supported-system rules and of the problems they raise at start-up.
#include "diagnostics/os_requirements.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "problems/problem_center.hpp"

namespace qv::app::diagnostics {
namespace os_requirements_test {
namespace {

using problems::ProblemKind;
using Verdict = std::vector<ProblemKind>;

// Builds SystemInfo values by hand and checks which problems they lead to: first the parsing of a
// version's leading number, then the rule for each system family, then what a ProblemCenter holds
// afterwards. A Verdict is a list of problem kinds, empty for a machine that passes. machine()
// sets a browser path unless told otherwise, which keeps ChromeNotFound out of the cases about the
// system itself.
SystemInfo machine(std::string family, std::string arch, std::optional<std::string> version,
                   std::optional<std::uint32_t> build = std::nullopt, bool chrome = true) {
  SystemInfo info;
  info.os_family = std::move(family);
  info.arch = std::move(arch);
  info.os_display_version = std::move(version);
  info.os_build = build;
  if (chrome) info.chrome_path = "/usr/bin/google-chrome";
  return info;
}

TEST(ParseMajorVersion, FirstPieceAsAnUnsigned32BitNumber) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> major;
  };
  // White space around the text and one leading plus sign are accepted; what stands before the
  // first dot must then be all digits. So "  15.0 " gives 15, while "12a.1" and "++12" give
  // nothing. 4294967295 is the largest 32-bit value, and one more is refused rather than wrapped
  // to 0. Leading zeros do not mean octal: "0012.3" is 12.
  const std::vector<Case> cases = {
      {"14.4.1\n", 14},
      {"11.7.10", 11},
      {"12", 12},
      {"+13.1", 13},
      {"  15.0 ", 15},
      {"12a.1", {}},
      {"", {}},
      {"   ", {}},
      {".1", {}},
      {"-12.1", {}},
      {"+", {}},
      {"++12", {}},
      {"4294967295.1", 4294967295u},
      {"4294967296", {}},
      {"0012.3", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_major_version(c.text), c.major) << '"' << c.text << '"';
}

TEST(MeetsOsRequirements, MacosRule) {
  struct Case {
    const char* arch;
    std::optional<std::string> version;
    Verdict verdict;
  };
  // Major version 12 passes and 11 does not; a version that is absent or cannot be parsed counts
  // as unsupported, not as unknown. The architecture goes by its exact name, so "arm64" fails
  // although version 14.4.1 passes with "aarch64".
  const std::vector<Case> cases = {
      {"aarch64", "14.4.1", {}},
      {"x86_64", "12", {}},
      {"aarch64", "+13.1", {}},
      {"aarch64", "11.7.10", {ProblemKind::UnsupportedOs}},
      {"aarch64", "12a.1", {ProblemKind::UnsupportedOs}},
      {"aarch64", "", {ProblemKind::UnsupportedOs}},
      {"aarch64", std::nullopt, {ProblemKind::UnsupportedOs}},
      {"arm64", "14.4.1", {ProblemKind::UnsupportedOs}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meets_os_requirements(machine("macos", c.arch, c.version)), c.verdict)
        << c.arch << " " << c.version.value_or("(none)");
  }
}

TEST(MeetsOsRequirements, WindowsRule) {
  struct Case {
    const char* arch;
    std::optional<std::uint32_t> build;
    Verdict verdict;
  };
  // The build number decides, since the display version is "11" in every row: 10240 passes, 10239
  // fails, and so does a machine whose build is not known.
  const std::vector<Case> cases = {
      {"x86_64", 22631, {}},
      {"x86_64", 10240, {}},
      {"x86_64", 10239, {ProblemKind::UnsupportedOs}},
      {"x86_64", std::nullopt, {ProblemKind::UnsupportedOs}},
      {"aarch64", 22631, {ProblemKind::UnsupportedOs}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meets_os_requirements(machine("windows", c.arch, "11", c.build)), c.verdict) << c.arch;
  }
}

// Here the version only has to be present, not numeric: "rolling" passes where the macOS rule
// would need a number.
TEST(MeetsOsRequirements, LinuxRule) {
  EXPECT_EQ(meets_os_requirements(machine("linux", "x86_64", "12")), Verdict{});
  EXPECT_EQ(meets_os_requirements(machine("linux", "x86_64", "rolling")), Verdict{});
  EXPECT_EQ(meets_os_requirements(machine("linux", "x86_64", std::nullopt)), Verdict{ProblemKind::UnsupportedOs});
  EXPECT_EQ(meets_os_requirements(machine("linux", "aarch64", "12")), Verdict{ProblemKind::UnsupportedOs});
}

// The browser is looked at after the system has passed. macOS 11.7 without a browser therefore
// gives UnsupportedOs alone, not both problems.
TEST(MeetsOsRequirements, ChromeCountsOnlyOnASupportedSystem) {
  EXPECT_EQ(meets_os_requirements(machine("macos", "aarch64", "14.4.1", std::nullopt, false)),
            Verdict{ProblemKind::ChromeNotFound});
  EXPECT_EQ(meets_os_requirements(machine("linux", "x86_64", "12", std::nullopt, false)),
            Verdict{ProblemKind::ChromeNotFound});
  EXPECT_EQ(meets_os_requirements(machine("macos", "aarch64", "11.7", std::nullopt, false)),
            Verdict{ProblemKind::UnsupportedOs});
}

// Drops the events, because the test reads the centre's state through snapshot().
class NullSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

TEST(ApplyRequirementVerdict, RaisesWhatTheVerdictHoldsAndClearsTheOther) {
  problems::ProblemCenter center(std::make_shared<NullSink>(), [] { return std::int64_t{1000}; });
  // One problem that the verdict must clear and one that is outside its concern, which has to
  // survive both calls.
  center.raise(ProblemKind::UnsupportedOs);
  center.raise(ProblemKind::ApiUnreachable);
  const Verdict chrome_missing = {ProblemKind::ChromeNotFound};
  apply_requirement_verdict(center, chrome_missing);
  std::vector<ProblemKind> kinds;
  for (const problems::Problem& problem : center.snapshot()) kinds.push_back(problem.kind);
  EXPECT_EQ(kinds, (Verdict{ProblemKind::ApiUnreachable, ProblemKind::ChromeNotFound}));
  EXPECT_EQ(center.snapshot().back().detail, std::nullopt);
  // An empty verdict clears ChromeNotFound too, so ApiUnreachable is the single problem left.
  apply_requirement_verdict(center, Verdict{});
  EXPECT_EQ(center.snapshot().size(), 1u);
}

}  // namespace
}  // namespace os_requirements_test
}  // namespace qv::app::diagnostics
