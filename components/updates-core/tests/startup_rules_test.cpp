// Tests of upgrade detection, the restored banner and stale update files.
#include "qv/updates_core/startup_rules.hpp"

#include <gtest/gtest.h>

namespace qv::updates_core {
namespace startup_rules_test {
namespace {

const Version kRunning{0, 1, 44153};

// The first argument is the version that ran before. Only a lower one counts as an upgrade: a
// return from 0.1.50000, an equal version, text that does not parse and no record at all give
// false.
TEST(StartupRules, UpgradeOnlyFromAnOlderParsedVersion) {
  EXPECT_TRUE(is_upgrade("0.1.44000", kRunning));
  EXPECT_FALSE(is_upgrade("0.1.50000", kRunning));
  EXPECT_FALSE(is_upgrade("0.1.44153", kRunning));
  EXPECT_FALSE(is_upgrade("garbage", kRunning));
  EXPECT_FALSE(is_upgrade(std::nullopt, kRunning));
}

// A banner comes back only if the confirmed version parses, is newer than the running one, is not
// rejected, and was either postponed or shown in a notice.
TEST(StartupRules, BannerOfAnAnnouncedOrPostponedNewerRelease) {
  // The four versions the banner looks at: confirmed, notice shown, postponed, rejected.
  struct Case {
    const char* name;
    std::optional<std::string> confirmed, shown, postponed, rejected;
    std::optional<std::string> banner;
  };
  const std::nullopt_t none = std::nullopt;
  // The "same numbers" row expects "0.1.45000" from "00.1.45000", so the result is written from
  // the parsed numbers and not copied from the settings. Rejecting or having shown 0.1.44999 says
  // nothing about 0.1.45000.
  const Case cases[] = {
      {"postponed", "0.1.45000", none, "0.1.45000", none, "0.1.45000"},
      {"announced", "0.1.45000", "0.1.45000", none, none, "0.1.45000"},
      {"same numbers", "00.1.45000", none, "0.1.045000", none, "0.1.45000"},
      {"rejected", "0.1.45000", none, "0.1.45000", "0.1.45000", none},
      {"rejected other", "0.1.45000", none, "0.1.45000", "0.1.44999", "0.1.45000"},
      {"not newer", "0.1.44153", none, "0.1.44153", none, none},
      {"never seen", "0.1.45000", none, none, none, none},
      {"seen another", "0.1.45000", "0.1.44999", none, none, none},
      {"unparsable", "v0.1.45000", none, "v0.1.45000", none, none},
      {"nothing", none, none, none, none, none},
  };
  for (const Case& c : cases) {
    UpdateSettings settings;
    settings.confirmed_version = c.confirmed;
    settings.notice_shown_version = c.shown;
    settings.postponed_version = c.postponed;
    settings.rejected_version = c.rejected;
    EXPECT_EQ(banner_to_restore(settings, kRunning), c.banner) << c.name;
  }
}

// The comparison includes equality: a file for 0.1.44153 is already stale while 0.1.44153 runs,
// and only a higher version is kept.
TEST(StartupRules, FilesUpToTheRunningVersionAreStale) {
  EXPECT_TRUE(update_file_stale({0, 1, 44000}, kRunning));
  EXPECT_TRUE(update_file_stale(kRunning, kRunning));
  EXPECT_FALSE(update_file_stale({0, 1, 45000}, kRunning));
}

}  // namespace
}  // namespace startup_rules_test
}  // namespace qv::updates_core
