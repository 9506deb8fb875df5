// Tests of writing the bundle: entry order, manifest, log selection and tails, names and modes.
#include "diagnostics/bundle.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "diagnostics/log_copies.hpp"
#include "qv/json/strict_reader.hpp"
#include "support.hpp"

namespace qv::app::diagnostics {
namespace bundle_test {
namespace {

using testing::ArchiveEntry;
using testing::TempDir;

// Writes real archives into a temporary folder and reads them back to check names, order, content
// and file mode. A fixture builds a request with a fixed clock and six small documents, and each
// test adds the log files it needs before exporting. Because the clock stands still, repeated
// exports collide on their name unless a test replaces it. Entry 0 is the manifest, entries 1 to 6
// are the documents and logs start at index 7, which the indexed checks rely on. The last test
// checks the name's time stamp alone and changes the process's time zone while it runs.
constexpr std::int64_t kNowMs = 1714817700123;  // 2024-05-04T10:15:00.123Z
constexpr std::uint64_t kMiB = 1024 * 1024;

// The order matters: the manifest is compared with this list as it stands.
const std::vector<std::string> kDocumentNames = {"system.json",       "settings.json", "session.json",
                                                 "connectivity.json", "problems.json", "db.json"};

class BundleFolder : public ::testing::Test {
 protected:
  // Returns a fresh request each time, so a test can change one field, such as the clock or the
  // output folder, without touching the others.
  BundleRequest request() const {
    BundleRequest out;
    out.output_dir = out_dir_;
    for (const std::string& name : kDocumentNames)
      out.documents.push_back({name, "{\n  \"name\": \"" + name + "\"\n}"});
    out.logs_dir = logs_dir_;
    out.folders = {"", "/home/ana"};
    out.agent_version = "0.1.44153";
    out.now_ms = [] { return kNowMs; };
    return out;
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
  // caller gets an empty ExportResult and its own checks run on.
  ExportResult write() const {
    auto result = write_diagnostics_bundle(request());
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
    return result.value_or(ExportResult{});
  }

  void log_file(const std::string& name, const std::string& bytes) const {
    testing::write_file(logs_dir_ / name, bytes);
  }

  // Declared before the two paths below, whose initialisers call `dir_.path()`; members are
  // initialised in declaration order.
  TempDir dir_;
  std::filesystem::path out_dir_ = dir_.path() / "Downloads";
  std::filesystem::path logs_dir_ = dir_.path() / "logs";
};

// A log of `size` bytes made of numbered lines, each `line_bytes` long with its line break.
std::string numbered_lines(std::uint64_t size, std::size_t line_bytes) {
  // `line_bytes` must leave room for the "line N " prefix, or the resize cuts the number off.
  std::string out;
  out.reserve(size);
  for (std::uint64_t n = 0; out.size() < size; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    line.resize(line_bytes - 1, 'x');
    out += line + "\n";
  }
  // The loop overshoots to a full line, so this cuts back to the exact size and the last line may
  // lack its break. For 12 MiB and 100-byte lines, 125829 whole lines take 12582900 bytes and the
  // final 12 bytes are the start of another line.
  out.resize(size);
  return out;
}

TEST_F(BundleFolder, EntriesManifestAndTheThreeGreatestLogs) {
  for (const char* day : {"01", "02", "03", "04"}) {
    log_file(std::string("agent.2024-05-") + day + ".log", std::string("day ") + day + "\n");
  }
  log_file("notes.txt", "not a log\n");
  // A folder whose name looks like a log's. "x" sorts after "2", so it would take the first log
  // place if folders were accepted.
  std::filesystem::create_directories(logs_dir_ / "agent.x.log");
  const ExportResult result = write();

  const std::vector<ArchiveEntry> entries = testing::read_archive(result.path);
  // Logs come greatest name first, which for dated names means newest first; with four present,
  // day 01 is the one left out.
  const std::vector<std::string> expected = {"manifest.json",
                                             "system.json",
                                             "settings.json",
                                             "session.json",
                                             "connectivity.json",
                                             "problems.json",
                                             "db.json",
                                             "logs/agent.2024-05-04.log",
                                             "logs/agent.2024-05-03.log",
                                             "logs/agent.2024-05-02.log"};
  EXPECT_EQ(testing::entry_names(entries), expected);
  EXPECT_EQ(entries[1].content, "{\n  \"name\": \"system.json\"\n}");
  EXPECT_EQ(entries[7].content, "day 04\n");
  // The manifest lists the other entries in archive order and leaves itself out.
  EXPECT_EQ(entries[0].content,
            "{\n  \"format\": 1,\n  \"created_at_ms\": 1714817700123,\n  \"agent_version\": \"0.1.44153\",\n"
            "  \"files\": [\n    \"system.json\",\n    \"settings.json\",\n    \"session.json\",\n"
            "    \"connectivity.json\",\n    \"problems.json\",\n    \"db.json\",\n"
            "    \"logs/agent.2024-05-04.log\",\n    \"logs/agent.2024-05-03.log\",\n"
            "    \"logs/agent.2024-05-02.log\"\n  ]\n}");
  EXPECT_TRUE(testing::unzip_accepts(result.path));
  EXPECT_EQ(result.file_name, bundle_stem(kNowMs) + ".zip");
  EXPECT_EQ(result.path, out_dir_ / result.file_name);
  EXPECT_EQ(result.size_bytes, std::filesystem::file_size(result.path));
}

TEST_F(BundleFolder, WithoutALogsFolderTheArchiveHoldsTheDocumentsOnly) {
  const ExportResult result = write();
  const std::vector<ArchiveEntry> entries = testing::read_archive(result.path);
  // The manifest plus six documents; ASSERT because the next line indexes the list.
  ASSERT_EQ(entries.size(), 7u);
  auto manifest = json::read_text<json::Value>(entries[0].content);
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ((*manifest)["files"], json::Value(kDocumentNames));
}

TEST_F(BundleFolder, LogLinesLoseTheHomeFolderAndAgentLogQualifies) {
  // Covers three endings of the home path: followed by a slash, followed by more letters, which
  // makes it another folder and must stay, and at the very end of a text without a final line
  // break.
  log_file("agent.log", "{\"path\":\"/home/ana/x\"}\n/home/anabel stays\nend /home/ana");
  const std::vector<ArchiveEntry> entries = testing::read_archive(write().path);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].name, "logs/agent.log");
  EXPECT_EQ(entries[7].content, "{\"path\":\"~/x\"}\n/home/anabel stays\nend ~");
}

TEST_F(BundleFolder, LargeLogsContributeTheirLastTenMebibytesFromAWholeLine) {
  const std::string big = numbered_lines(12 * kMiB, 100);
  const std::string three = numbered_lines(3 * kMiB, 64);
  // Exactly at the limit, so nothing is cut and the first line must not be dropped.
  const std::string exact = numbered_lines(kLogTailBytes, 77);
  log_file("agent.2024-05-01.log", big);
  log_file("agent.2024-05-02.log", three);
  log_file("agent.2024-05-03.log", exact);
  const std::vector<ArchiveEntry> entries = testing::read_archive(write().path);
  ASSERT_EQ(entries.size(), 10u);

  const std::string tail = big.substr(big.size() - kLogTailBytes);
  const std::string whole_lines = tail.substr(tail.find('\n') + 1);
  // The oldest name comes last, so the large log is entry 9 although it was written first.
  EXPECT_EQ(entries[9].name, "logs/agent.2024-05-01.log");
  EXPECT_EQ(entries[9].content.size(), whole_lines.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(entries[9].content == whole_lines);
  EXPECT_TRUE(entries[9].content.starts_with("line "));
  EXPECT_TRUE(entries[8].content == three);
  EXPECT_EQ(entries[7].content.size(), kLogTailBytes);
  EXPECT_TRUE(entries[7].content == exact);
}

TEST_F(BundleFolder, ATailWithoutLineBreakIsKeptWholeAndInvalidBytesBecomeReplacements) {
  // The cut lands inside the single line and no break follows, so skipping to the next line would
  // leave nothing; the whole tail is kept instead.
  log_file("agent.2024-05-01.log", std::string(kLogTailBytes + 10, 'y'));
  log_file("agent.2024-05-02.log", "bad \xff byte\n");
  const std::vector<ArchiveEntry> entries = testing::read_archive(write().path);
  ASSERT_EQ(entries.size(), 9u);
  // The byte 0xFF never occurs in UTF-8. It becomes U+FFFD, so one byte on disk turns into three
  // in the archive.
  EXPECT_EQ(entries[7].content, "bad \xEF\xBF\xBD byte\n");
  EXPECT_EQ(entries[8].content, std::string(kLogTailBytes, 'y'));
}

TEST_F(BundleFolder, TheArchiveIsPrivateAndNoPartFileRemains) {
  const ExportResult result = write();
  struct stat info {};
  ASSERT_EQ(::stat(result.path.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out_dir_)) names.push_back(entry.path().filename());
  // Comparing the whole listing catches a leftover under whatever name it has.
  EXPECT_EQ(names, std::vector<std::string>{result.file_name});
}

TEST_F(BundleFolder, AnExportInTheSameSecondKeepsTheEarlierArchive) {
  log_file("agent.log", "first\n");
  const ExportResult first = write();
  const std::string first_bytes = testing::read_file(first.path);
  log_file("agent.log", "second\n");
  // The clock has not moved, so the plain name is taken and numbering starts at 2.
  const ExportResult second = write();
  const ExportResult third = write();

  EXPECT_EQ(second.file_name, bundle_stem(kNowMs) + "-2.zip");
  EXPECT_EQ(third.file_name, bundle_stem(kNowMs) + "-3.zip");
  EXPECT_EQ(testing::read_file(first.path), first_bytes);
  EXPECT_EQ(testing::read_archive(first.path)[7].content, "first\n");
  EXPECT_EQ(testing::read_archive(second.path)[7].content, "second\n");
  EXPECT_TRUE(testing::unzip_accepts(second.path));
}

TEST_F(BundleFolder, AnExportInALaterSecondGetsItsOwnName) {
  const ExportResult first = write();
  BundleRequest later = request();
  later.now_ms = [] { return kNowMs + 1000; };
  auto second = write_diagnostics_bundle(later);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->file_name, bundle_stem(kNowMs + 1000) + ".zip");
  EXPECT_NE(second->file_name, first.file_name);
  EXPECT_TRUE(std::filesystem::exists(first.path));
}

TEST_F(BundleFolder, FailuresLeaveNoArchive) {
  testing::write_file(dir_.path() / "not-a-folder", "x");
  BundleRequest blocked = request();
  // A regular file stands where a parent folder is needed, so creating the folder fails for root
  // too, which a permission bit would not ensure.
  blocked.output_dir = dir_.path() / "not-a-folder" / "Downloads";
  auto result = write_diagnostics_bundle(blocked);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, platform::PlatformError::Kind::Io);
}

TEST(BundleStem, LocalDateAndTimeOfTheInstant) {
  const char* old = std::getenv("TZ");
  // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(bundle_stem(0), "quorvane-diagnostics-19700101-000000");
  EXPECT_EQ(bundle_stem(kNowMs), "quorvane-diagnostics-20240504-101500");
  // One millisecond before the epoch belongs to the previous second; division rounding towards
  // zero would give 19700101-000000.
  EXPECT_EQ(bundle_stem(-1), "quorvane-diagnostics-19691231-235959");
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  // The rule string puts May in summer time, two hours ahead of UTC, so 10:15 becomes 12:15.
  EXPECT_EQ(bundle_stem(kNowMs), "quorvane-diagnostics-20240504-121500");
  // TZ belongs to the whole process, so it is put back for the tests that follow, or removed if it
  // was not set.
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // Back in the machine's own zone the digits are unknown, so just the shape is checked.
  EXPECT_TRUE(std::regex_match(bundle_stem(kNowMs), std::regex(R"(quorvane-diagnostics-\d{8}-\d{6})")));
}

}  // namespace
}  // namespace bundle_test
}  // namespace qv::app::diagnostics
