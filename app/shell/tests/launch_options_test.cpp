// Tests of reading the command line of a launch.
#include "shell/launch_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::app::shell {
namespace launch_options_test {
namespace {

// Feeds whole argument lists to the launch parser and compares the resulting export destination
// and minimized flag. A second test covers export_destination, which reads the export flag alone.
struct Case {
  const char* what;
  std::vector<std::string> args;
  LaunchOptions expected;
};

TEST(LaunchOptions, ReadsTheTwoFlagsByTheirExactRules) {
  // The first argument is skipped as the program path. The export flag takes whatever follows it,
  // even another flag, so in the fourth row --minimized becomes the destination and the minimized
  // flag stays false. A later export flag replaces an earlier one: /b wins over /a, and a bare
  // final flag clears the destination. An empty glued value is kept as an empty string, distinct
  // from no value.
  const std::vector<Case> cases = {
      {"nothing", {"agent"}, {std::nullopt, false}},
      {"minimized", {"agent", "--minimized"}, {std::nullopt, true}},
      {"export last, no value", {"agent", "--export-diagnostics"}, {std::nullopt, false}},
      {"export consumes the next flag", {"agent", "--export-diagnostics", "--minimized"}, {"--minimized", false}},
      {"glued form, later wins", {"agent", "--export-diagnostics=/a", "--export-diagnostics=/b"}, {"/b", false}},
      {"glued then a bare final flag clears", {"agent", "--export-diagnostics=/a", "--export-diagnostics"},
       {std::nullopt, false}},
      {"glued empty destination", {"agent", "--export-diagnostics="}, {"", false}},
      {"program path is never read", {"--minimized"}, {std::nullopt, false}},
      {"other spellings ignored", {"agent", "--Minimized", "--minimized=1", "-m", "x", "--EXPORT-DIAGNOSTICS=/x"},
       {std::nullopt, false}},
      {"both", {"agent", "--minimized", "--export-diagnostics", "/tmp/out"}, {"/tmp/out", true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_launch_options(c.args), c.expected) << c.what;
  }
}

TEST(LaunchOptions, ALaterLaunchOnlyAsksForTheExport) {
  const std::vector<std::string> args = {"agent", "--minimized", "--export-diagnostics", "/tmp/x"};
  // The --minimized before the flag has no influence on the destination.
  EXPECT_EQ(export_destination(args), std::optional<std::string>("/tmp/x"));
  EXPECT_EQ(export_destination(std::vector<std::string>{"agent", "--minimized"}), std::nullopt);
}

}  // namespace
}  // namespace launch_options_test
}  // namespace qv::app::shell
