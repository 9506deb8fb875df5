// Tests of the metrics argument checks: ids, comparison lists, UTC instants, export targets.
#include "qv/metrics_analytics/validate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::metrics_analytics {
namespace validate_test {
namespace {

// Runs tables of accepted and refused texts through each check, then builds export targets and
// reads their dataset names back. The six ids below are well formed and distinct, so a list made
// of them can be refused only for its length or for a repeat. Most refused texts differ from a
// valid one in a single point, which ties a failure to one rule.
const std::string kA = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const std::string kB = "00000000-0000-0000-0000-000000000000";
const std::string kC = "ffffffff-ffff-ffff-ffff-ffffffffffff";
const std::string kD = "12345678-9abc-4def-8123-456789abcdef";
const std::string kE = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
const std::string kF = "11111111-2222-3333-4444-555555555555";

TEST(ValidateUuid, AcceptsOnlyTheLowerCaseDashedForm) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The two swapped-character cases keep the length at 36, so they reach the check of each
  // position; the braced, undashed, 35-byte and 37-byte forms already fail on length.
  const std::vector<Case> cases = {
      {kA, true},
      {kB, true},
      {"0A1b2c3d-4e5f-6789-abcd-ef0123456789", false},  // one upper-case digit
      {"{" + kA + "}", false},
      {"0a1b2c3d4e5f6789abcdef0123456789", false},     // no dashes
      {"0a1b2c3d-4e5f-6789-abcd-ef012345678", false},  // 35 bytes
      {"0a1b2c3d-4e5f-6789-abcd-ef01234567890", false},
      {"0a1b2c3d-4e5f-6789-abcd_ef0123456789", false},  // "_" in a dash's place
      {"0a1b2c3d-4e5f-6789-abc--ef0123456789", false},  // "-" in a digit's place
      {"0a1b2c3g-4e5f-6789-abcd-ef0123456789", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_uuid(c.text), c.valid) << c.text;
}

TEST(CompareIdsRejected, TwoToFiveDistinctIds) {
  struct Case {
    std::vector<std::string> ids;
    bool rejected;
  };
  // Two and five ids are the accepted limits, and one and six the nearest refused counts. In the
  // list kA, kB, kA the repeat is not adjacent, so comparing only neighbours would miss it.
  const std::vector<Case> cases = {
      {{}, true},
      {{kA}, true},
      {{kA, kB}, false},
      {{kE, kD, kC, kB, kA}, false},
      {{kA, kB, kC, kD, kE, kF}, true},
      {{kA, kB, kA}, true},
      {{kA, "0A1B2C3D-4E5F-6789-ABCD-EF0123456789"}, true},  // differs only in case: not an id
      {{kA, kB, "x"}, true},
  };
  // A failure prints only the number of ids, which several cases share.
  for (const Case& c : cases) EXPECT_EQ(compare_ids_rejected(c.ids), c.rejected) << c.ids.size();
}

TEST(ValidateUtcTimestamp, LayoutAndFieldRanges) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The hour, minute and second cases sit one past their limits, so "24:00" and a leap second
  // written as 60 are refused. Month and day are tried on both sides, at 00 and at 13 or 32. The
  // forms without milliseconds, with six fraction digits or with "+00:00" are 20, 27 and 29
  // characters long and fail on length; the wrong letters and separators keep 24 and fail on
  // layout.
  const std::vector<Case> cases = {
      {"2025-02-31T23:59:59.999Z", true},  // the day is not compared with the month
      {"0000-01-01T00:00:00.000Z", true},
      {"2025-12-01T24:00:00.000Z", false},
      {"2025-12-01T23:60:00.000Z", false},
      {"2025-12-01T23:00:60.000Z", false},
      {"2025-00-01T00:00:00.000Z", false},
      {"2025-13-01T00:00:00.000Z", false},
      {"2025-01-00T00:00:00.000Z", false},
      {"2025-01-32T00:00:00.000Z", false},
      {"2025-01-01T00:00:00Z", false},         // no milliseconds
      {"2025-01-01T00:00:00.000000Z", false},  // six fraction digits
      {"2025-01-01T00:00:00.000+00:00", false},
      {"2025-01-01t00:00:00.000Z", false},
      {"2025-01-01T00:00:00.000z", false},
      {"2025/01/01T00:00:00.000Z", false},
      {"2025-01-01T0a:00:00.000Z", false},
      {"20a5-01-01T00:00:00.000Z", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_utc_timestamp(c.text), c.valid) << c.text;
}

TEST(ExportTarget, FromRequestAndItsDatasetName) {
  struct Case {
    std::string scope;
    std::string dataset;
    std::optional<std::string> live_id;
    std::optional<std::string> name;  // the dataset name, nothing when rejected
  };
  // "lives" is valid only for the user scope and "summary" only for the live scope, while "games"
  // exists in both. Case and a leading space count, so "User" and " user" are unknown scopes.
  const std::vector<Case> cases = {
      {"user", "lives", std::nullopt, "lives"},
      {"user", "games", "not-an-id", "games"},  // the live id is ignored for the user scope
      {"user", "summary", std::nullopt, std::nullopt},
      {"live", "summary", kA, "summary"},
      {"live", "minutes", kA, "minutes"},
      {"live", "top_gifters", kA, "top_gifters"},
      {"live", "games", kA, "games"},
      {"live", "lives", kA, std::nullopt},
      {"live", "minutes", std::nullopt, std::nullopt},
      {"live", "minutes", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789", std::nullopt},
      {"live", "Minutes", kA, std::nullopt},
      {"lives", "lives", kA, std::nullopt},
      {"User", "lives", std::nullopt, std::nullopt},
      {" user", "lives", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto target = ExportTarget::from_request(c.scope, c.dataset, c.live_id);
    if (!c.name) {
      // Must hold before error() is read on the next line, as an expected with a value has no
      // error.
      ASSERT_FALSE(target.has_value()) << c.scope << " " << c.dataset;
      EXPECT_EQ(code_name(target.error().code), "COMMON_VALIDATION_FAILED");
      // A refused target holds no value, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(target.has_value()) << c.scope << " " << c.dataset;
    EXPECT_EQ(export_kind_name(*target), *c.name);
  }
  const auto live = ExportTarget::from_request("live", "minutes", kA);
  ASSERT_TRUE(live.has_value());
  // The dataset name does not show the id, so this checks separately that the target carries it
  // unchanged.
  EXPECT_EQ(std::get<ExportTarget::Live>(live->value).live_id, kA);
}

}  // namespace
}  // namespace validate_test
}  // namespace qv::metrics_analytics
