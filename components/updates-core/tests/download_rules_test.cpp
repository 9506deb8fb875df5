// Tests of the download's file names, answer classes, ranges, address rule and progress rule.
#include "qv/updates_core/download_rules.hpp"

#include <gtest/gtest.h>

namespace qv::updates_core {
namespace download_rules_test {
namespace {

// Checks the rules a download follows before and while bytes arrive: which file names may be built
// from a version, what a status code means, whether a range answer continues a partial file, which
// addresses may be used and when progress is reported. Apart from ProgressGate these are plain
// calls whose answer depends on their arguments alone, so most tests are tables or lists of
// inputs. ProgressGate remembers its last report, which makes the order of its calls part of the
// test.
TEST(DownloadRules, FileNamesOnlyForStrictVersions) {
  EXPECT_EQ(installer_file_name("0.1.45000"), "Quorvane_0.1.45000_x64-setup.exe");
  EXPECT_EQ(partial_file_name("0.1.45000"), "Quorvane_0.1.45000_x64-setup.exe.part");
  // The version becomes part of a file name, so separators, parent steps and even a trailing
  // newline must yield no name at all.
  for (const char* hostile : {"../../../.bashrc", "1.2.3/../../x", "1.2.3/x", "..", "", "1.2.3\n"}) {
    EXPECT_EQ(installer_file_name(hostile), std::nullopt) << hostile;
    EXPECT_EQ(partial_file_name(hostile), std::nullopt) << hostile;
  }

  // The reverse direction reads the version from a finished or a ".part" name. A different product
  // prefix, a middle that is no version or another ending gives nothing.
  EXPECT_EQ(update_file_version("Quorvane_0.1.44000_x64-setup.exe"), (Version{0, 1, 44000}));
  EXPECT_EQ(update_file_version("Quorvane_0.1.44153_x64-setup.exe.part"), (Version{0, 1, 44153}));
  EXPECT_EQ(update_file_version("Quorvane_beta_x64-setup.exe"), std::nullopt);
  EXPECT_EQ(update_file_version("Other_0.1.1_x64-setup.exe"), std::nullopt);
  EXPECT_EQ(update_file_version("Quorvane_0.1.1_x64-setup.exe.tmp"), std::nullopt);
}

TEST(DownloadRules, StatusClasses) {
  struct Case {
    std::uint16_t status;
    AnswerClass expected;
  };
  // The rows sit on the edges of the classes: 599 is still transient while 600 is refused, 408 and
  // 429 are transient although 404 is refused, and 204 is refused although it is a 2xx code.
  const Case cases[] = {{200, AnswerClass::Whole},      {206, AnswerClass::Partial},   {408, AnswerClass::Transient},
                        {429, AnswerClass::Transient},  {500, AnswerClass::Transient}, {503, AnswerClass::Transient},
                        {599, AnswerClass::Transient},  {416, AnswerClass::Invalid},   {404, AnswerClass::Refused},
                        {204, AnswerClass::Refused},    {302, AnswerClass::Refused},   {100, AnswerClass::Refused},
                        {600, AnswerClass::Refused}};
  for (const Case& c : cases) EXPECT_EQ(classify_status(c.status), c.expected) << c.status;
}

TEST(DownloadRules, ContentRangeMustContinueAtTheOffsetToTheEnd) {
  struct Case {
    // nullopt stands for an answer without the header, which is a different input from an empty
    // header.
    std::optional<std::string> header;
    std::uint64_t offset;
    std::optional<std::uint64_t> total;
  };
  // The last position in the header is inclusive, so for 5000 bytes the range has to end at 4999;
  // 5000 is already past the end. The start must equal the offset asked for. Outer blanks and plus
  // signs are tolerated, but "Bytes", "bytes=" and inner blanks are not, and an unknown total
  // ("*") is refused because the end cannot be checked.
  const Case cases[] = {
      {"bytes 1000-4999/5000", 1000, 5000},
      {"  bytes 1000-4999/5000 ", 1000, 5000},
      {"bytes +1000-+4999/+5000", 1000, 5000},
      {"bytes 0-4999/5000", 0, 5000},
      {"bytes 1000-1999/5000", 1000, std::nullopt},  // a short range would end the file early
      {"bytes 0-4999/5000", 1000, std::nullopt},
      {"bytes 1000-5000/5000", 1000, std::nullopt},
      {"bytes 1000-999/5000", 1000, std::nullopt},
      {"bytes */5000", 1000, std::nullopt},
      {"bytes 1000-4999/*", 1000, std::nullopt},
      {"bytes=1000-4999/5000", 1000, std::nullopt},
      {"Bytes 1000-4999/5000", 1000, std::nullopt},
      {"bytes 1000 - 4999/5000", 1000, std::nullopt},
      {"bytes -1000-4999/5000", 1000, std::nullopt},
      {"", 1000, std::nullopt},
      {std::nullopt, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepted_range_total(c.header, c.offset), c.total) << c.header.value_or("(none)");
  }
}

TEST(DownloadRules, PackagesComeOverHttpsOrFromALoopbackStandIn) {
  // The second argument widens the rule to plain http on a loopback host; https is accepted
  // without it.
  EXPECT_TRUE(download_url_allowed("https://cdn.quorvane.com/u/Quorvane_1.exe", false));
  EXPECT_TRUE(download_url_allowed("HTTPS://cdn.quorvane.com/u", false));
  EXPECT_FALSE(download_url_allowed("http://cdn.quorvane.com/u", false));
  EXPECT_FALSE(download_url_allowed("http://127.0.0.1:8080/u", false));
  EXPECT_TRUE(download_url_allowed("http://127.0.0.1:8080/u", true));
  EXPECT_TRUE(download_url_allowed("http://localhost/u", true));
  EXPECT_TRUE(download_url_allowed("http://[::1]:9/u", true));
  EXPECT_FALSE(download_url_allowed("http://cdn.quorvane.com/u", true));
  // The host has to match as a whole. This one merely begins with the loopback address and is an
  // ordinary name.
  EXPECT_FALSE(download_url_allowed("http://127.0.0.1.evil.example/u", true));
  // Tried with the wider rule switched on, so these fail for their scheme, their missing host or
  // their form.
  for (const char* other : {"file:///etc/passwd", "ftp://cdn.quorvane.com/u", "https:///nohost", "not a url", ""}) {
    EXPECT_FALSE(download_url_allowed(other, true)) << other;
  }
}

TEST(DownloadRules, ProgressOncePerPercentWithATotal) {
  ProgressGate gate;
  EXPECT_TRUE(gate.should_report(1000, 5000));   // the first report of an attempt
  // 1001 of 5000 is 20.02 %, the same whole percent as the report before it; 1050 of 5000 reaches
  // 21.
  EXPECT_FALSE(gate.should_report(1001, 5000));  // still 20 %
  EXPECT_TRUE(gate.should_report(1050, 5000));   // 21 %
  EXPECT_TRUE(gate.should_report(5000, 5000));
  EXPECT_FALSE(gate.should_report(5010, 5000));  // longer than announced: still counted, 100 %

  ProgressGate without_total;
  // Without a total there is no percent to compare, so even a repeated byte count is reported.
  EXPECT_TRUE(without_total.should_report(1, std::nullopt));
  EXPECT_TRUE(without_total.should_report(1, std::nullopt));

  ProgressGate huge;
  constexpr std::uint64_t kMax = 18446744073709551615ULL;
  // kMax is odd, so kMax / 2 rounds down and lies just below one half: 49 % and not 50.
  EXPECT_TRUE(huge.should_report(kMax / 2, kMax));          // 49 %, computed without overflow
  EXPECT_FALSE(huge.should_report(kMax / 2 - 1000, kMax));  // still 49 %
  EXPECT_TRUE(huge.should_report(kMax, kMax));
}

}  // namespace
}  // namespace download_rules_test
}  // namespace qv::updates_core
