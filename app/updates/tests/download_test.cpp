// Tests of the package download against a fake cloud on 127.0.0.1: resume, answers, retries on the
// test clock, verification, and the release texts refused before any file is touched.
#include "updates/services/downloader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixture.hpp"
#include "qv/text/encoding.hpp"
#include "updates/repositories/files.hpp"

namespace qv::app::updates {
namespace download_test {
namespace {

using testing::UpdatesFixture;
using updates_core::ReleaseInfo;

// Runs single package downloads against a fake cloud and looks at what is left: the partial file,
// the finished installer, the stored entity tag and the stored versions. Resuming relies on two
// things kept together, the partial file, whose size gives the offset, and the entity tag, which
// guards against a changed package. Many tests plant both and then choose the cloud's answer.
// Retry delays run on the test clock, so their exact lengths can be compared without real waiting.
constexpr const char* kVersion = "0.1.45000";
constexpr const char* kPath = "/u/Quorvane_0.1.45000_x64-setup.exe";

// Letters repeat every 26 bytes in the order a, h, o, v, c and so on. The resume offsets 1000 and
// 2000 are not multiples of 26, so bytes joined at the wrong place give a different content.
std::string package_of(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7) % 26);
  return out;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as empty text.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the folder first, because a stream does not create missing directories. The temporary
// stream is closed at the end of the statement, so the file is complete on return.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the progress reports of a download next to helpers for the two files of kVersion.
class DownloadTest : public ::testing::Test, public UpdatesFixture {
 protected:
  void SetUp() override { start_on_fakes(); }

  // Runs the download to its end and collects each report. The lock is there because reports may
  // arrive on a runtime thread while the vector belongs to the test.
  DownloadOutcome download(const ReleaseInfo& release) {
    ProgressReporter report = [this](std::uint64_t received, std::optional<std::uint64_t> total) {
      std::lock_guard lock(reports_mutex_);
      reports_.emplace_back(received, total);
    };
    return run(service_->downloader->download(release, report));
  }
  // The path functions return an empty optional for a version they refuse; dereferencing is fine
  // here because kVersion is a valid one.
  [[nodiscard]] std::filesystem::path partial() const { return *partial_path(updates_folder(), kVersion); }
  [[nodiscard]] std::filesystem::path installer() const { return *installer_path(updates_folder(), kVersion); }
  // A partial file of the package's first `bytes` with a stored entity tag.
  void hold_partial(const std::string& package, std::size_t bytes, const std::string& etag) {
    write_file(partial(), package.substr(0, bytes));
    run(service_->cell->update([etag](updates_core::UpdateSettings& s) { s.download_etag = etag; }));
  }

  std::mutex reports_mutex_;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports_;
  std::string package_ = package_of(5000);
};

TEST_F(DownloadTest, ResumesAPartialFileWithRangeAndIfRange) {
  hold_partial(package_, 1000, "\"v1\"");
  // A request without the expected offset or tag gets a 400, which would fail the download, so
  // success proves that both headers were right.
  cloud_.on("GET", kPath).reply_with([this](const qv::testing::RecordedRequest& request) {
    if (request.header("Range") != "bytes=1000-" || request.header("If-Range") != "\"v1\"") {
      return qv::testing::ComputedReply{400, "bad range"};
    }
    // With 1000 bytes held, 4000 remain. Positions count from zero, so the last byte is 4999 of a
    // total of 5000.
    return qv::testing::ComputedReply{206, package_.substr(1000), {{"Content-Range", "bytes 1000-4999/5000"}}};
  });
  const DownloadOutcome outcome = download(release(kVersion, kPath, package_));

  ASSERT_TRUE(std::holds_alternative<DownloadReady>(outcome));
  EXPECT_EQ(std::get<DownloadReady>(outcome).installer, installer());
  EXPECT_EQ(read_file(installer()), package_);
  EXPECT_FALSE(std::filesystem::exists(partial()));
  ASSERT_FALSE(reports_.empty());
  // Progress starts from the bytes already on disk and not from zero, and the total is that of the
  // whole package.
  EXPECT_EQ(reports_.front(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{1000, 5000}));
  EXPECT_EQ(reports_.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{5000, 5000}));
  EXPECT_EQ(read_setting("downloaded_version"), "'0.1.45000'");
  // The tag belongs to the partial file and is cleared once that file has become the installer.
  EXPECT_EQ(read_setting("download_etag"), "NULL");

  // Downloaded and present: ready again without a request.
  const std::size_t requests = cloud_.requests().size();
  EXPECT_TRUE(std::holds_alternative<DownloadReady>(download(release(kVersion, kPath, package_))));
  EXPECT_EQ(cloud_.requests().size(), requests);
}

TEST_F(DownloadTest, AShortRangeIsNotTakenForTheWholeFile) {
  hold_partial(package_, 1000, "\"v1\"");
  // The range starts where it should but ends at 1999, so the file would hold 2000 of 5000 bytes.
  cloud_.on("GET", kPath).reply(206, package_.substr(1000, 1000)).header("Content-Range", "bytes 1000-1999/5000");
  const DownloadOutcome outcome = download(release(kVersion, kPath, package_));

  ASSERT_TRUE(std::holds_alternative<DownloadFailed>(outcome));
  EXPECT_EQ(std::get<DownloadFailed>(outcome).reason, updates_core::UpdateFailure::Server);
  // A partial file that got a wrong range is dropped together with its tag, so the next attempt
  // starts from the beginning.
  EXPECT_FALSE(std::filesystem::exists(partial()));
  EXPECT_FALSE(std::filesystem::exists(installer()));
  EXPECT_EQ(read_setting("download_etag"), "NULL");
  EXPECT_EQ(read_setting("rejected_version"), "NULL");  // the version may be tried again
}

TEST_F(DownloadTest, AnswersThatEndTheDownload) {
  struct Case {
    const char* name;
    unsigned status;
    std::vector<std::pair<std::string, std::string>> headers;
    bool files_kept;
  };
  // Answers that say nothing about the partial file, 404 and 302, leave it and its tag in place. A
  // 416, or a 206 whose range does not continue at byte 1000, removes both.
  const Case cases[] = {
      {"not found", 404, {}, true},
      {"redirect not followed", 302, {{"Location", "/elsewhere"}}, true},
      {"range not satisfiable", 416, {}, false},
      {"range from the start", 206, {{"Content-Range", "bytes 0-4999/5000"}}, false},
      {"range unknown", 206, {{"Content-Range", "bytes */5000"}}, false},
      {"range missing", 206, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted anew in each round, since some of the cases delete the file.
    hold_partial(package_, 1000, "\"v1\"");
    auto route = cloud_.on("GET", kPath);
    route.reply(c.status, "x");
    for (const auto& [name, value] : c.headers) route.header(name, value);
    const std::size_t before = cloud_.requests().size();
    const DownloadOutcome outcome = download(release(kVersion, kPath, package_));

    ASSERT_TRUE(std::holds_alternative<DownloadFailed>(outcome));
    EXPECT_EQ(std::get<DownloadFailed>(outcome).reason, updates_core::UpdateFailure::Server);
    EXPECT_EQ(cloud_.requests().size(), before + 1);  // no retry, no redirect followed
    EXPECT_EQ(std::filesystem::exists(partial()), c.files_kept);
    EXPECT_EQ(read_setting("download_etag"), c.files_kept ? "'\"v1\"'" : "NULL");
  }
  // No sleep was recorded in any round, so none of these answers is treated as a passing failure
  // worth a retry.
  EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(DownloadTest, TransientFailuresPauseAfterFourRetries) {
  // Lets the sleeps end by themselves; otherwise the download would wait at its first retry delay
  // until the test moved the clock.
  clock_.auto_advance(true);
  hold_partial(package_, 1000, "\"v1\"");
  cloud_.on("GET", kPath).reply(503);
  const DownloadOutcome outcome = download(release(kVersion, kPath, package_));

  ASSERT_TRUE(std::holds_alternative<DownloadPaused>(outcome));
  EXPECT_EQ(std::get<DownloadPaused>(outcome).received, 1000U);
  // The delay doubles from 30 seconds up to 240, four waits in all. The first attempt plus four
  // retries makes the five requests below.
  EXPECT_EQ(clock_.sleeps(), (std::vector<std::int64_t>{30'000, 60'000, 120'000, 240'000}));
  EXPECT_EQ(cloud_.requests().size(), 5U);
  // Pausing keeps the 1000 bytes as they were, ready for a later resume.
  EXPECT_EQ(read_file(partial()), package_.substr(0, 1000));
}

TEST_F(DownloadTest, ACutBodyIsResumedWhereItStopped) {
  clock_.auto_advance(true);
  // The first answer breaks off after 2000 bytes, and the second is computed from the headers of
  // the retry.
  cloud_.on("GET", kPath).reply(200, package_).header("ETag", "\"e1\"").cut_after(2000).reply_with(
      [this](const qv::testing::RecordedRequest& request) {
        if (request.header("Range") != "bytes=2000-" || request.header("If-Range") != "\"e1\"") {
          // A retry with wrong headers would receive the whole package and could still succeed.
          // The check of the Range header at the end is what proves the resume.
          return qv::testing::ComputedReply{200, package_, {{"ETag", "\"e1\""}}};
        }
        return qv::testing::ComputedReply{206, package_.substr(2000), {{"Content-Range", "bytes 2000-4999/5000"}}};
      });
  const DownloadOutcome outcome = download(release(kVersion, kPath, package_));

  ASSERT_TRUE(std::holds_alternative<DownloadReady>(outcome));
  EXPECT_EQ(read_file(installer()), package_);
  EXPECT_EQ(clock_.sleeps(), (std::vector<std::int64_t>{30'000}));
  ASSERT_EQ(cloud_.requests().size(), 2U);
  EXPECT_EQ(cloud_.requests()[1].header("Range"), "bytes=2000-");
}

TEST_F(DownloadTest, WithoutALengthEveryChunkIsReported) {
  // Large enough to arrive in several pieces, so more than two reports can be expected.
  const std::string big = package_of(300'000);
  cloud_.on("GET", kPath).reply(200, big).chunked();
  const DownloadOutcome outcome = download(release(kVersion, kPath, big));

  ASSERT_TRUE(std::holds_alternative<DownloadReady>(outcome));
  ASSERT_GT(reports_.size(), 2U);
  // A chunked answer carries no length, so the total stays unknown throughout and the received
  // count alone grows, up to 300,000.
  for (const auto& report : reports_) EXPECT_EQ(report.second, std::nullopt);
  EXPECT_EQ(reports_.back().first, big.size());
}

TEST_F(DownloadTest, APackageThatFailsVerificationIsRejected) {
  const qv::testing::MinisignTool other;
  ReleaseInfo wrong = release(kVersion, kPath, package_);
  // Package and version are right here, but the signature was made with a different key.
  wrong.signature = qv::text::base64_encode(qv::text::as_bytes(other.sign(qv::text::as_bytes(package_), "version:0.1.45000")));
  ReleaseInfo older = release(kVersion, kPath, package_);
  // Signed with the right key but for 0.1.44000, so the version bound into the signature does not
  // match the one offered.
  older.signature = sign(package_, "0.1.44000");
  cloud_.on("GET", kPath).reply(200, package_);

  for (const ReleaseInfo& bad : {wrong, older}) {
    const DownloadOutcome outcome = download(bad);
    ASSERT_TRUE(std::holds_alternative<DownloadFailed>(outcome));
    EXPECT_EQ(std::get<DownloadFailed>(outcome).reason, updates_core::UpdateFailure::Signature);
    EXPECT_FALSE(std::filesystem::exists(partial()));
    EXPECT_FALSE(std::filesystem::exists(installer()));
    // Unlike a broken transfer, a failed verification is stored against the version.
    EXPECT_EQ(read_setting("rejected_version"), "'0.1.45000'");
  }
}

TEST_F(DownloadTest, ReleaseTextsAreCheckedBeforeAnyFileOrRequest) {
  const std::filesystem::path outside = home_.path() / "data" / "evil_x64-setup.exe.part";
  // Two cases have an unacceptable version with a valid address, and two have a valid version with
  // an unacceptable address: plain http to another host, and a file address. Each case thus tests
  // one text at a time.
  const ReleaseInfo cases[] = {
      {"../evil", cloud_.base_url() + kPath, sign(package_, "../evil"), std::nullopt},
      {"0.1.45000/../../x", cloud_.base_url() + kPath, sign(package_, "0.1.45000"), std::nullopt},
      {kVersion, "http://updates.example.com/p", sign(package_, kVersion), std::nullopt},
      {kVersion, "file:///etc/passwd", sign(package_, kVersion), std::nullopt},
  };
  cloud_.on("GET", kPath).reply(200, package_);
  for (const ReleaseInfo& hostile : cases) {
    SCOPED_TRACE(hostile.version + " " + hostile.download_url);
    const DownloadOutcome outcome = download(hostile);
    ASSERT_TRUE(std::holds_alternative<DownloadFailed>(outcome));
    EXPECT_EQ(std::get<DownloadFailed>(outcome).reason, updates_core::UpdateFailure::Server);
  }
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Not even the updates folder was created, so the refusal comes ahead of the first file
  // operation.
  EXPECT_FALSE(std::filesystem::exists(updates_folder()));
}

TEST_F(DownloadTest, TheAttemptDeadlineEndsAStalledBody) {
  // Sends 1000 bytes of the package and then stalls, so the attempt can neither finish nor fail by
  // itself before the deadline.
  cloud_.on("GET", kPath).reply(200, package_).stall_after(1000, 5'000);
  // Spawned instead of run, because the test thread has to move the clock while the download
  // hangs. The service and the release are passed as parameters, which a coroutine copies into its
  // frame; captures would be gone with the temporary lambda.
  service_->runtime.spawn(
      [](std::shared_ptr<UpdateService> service, ReleaseInfo r) -> boost::asio::awaitable<void> {
        auto transfer = download_release(*service, std::move(r));
        static_cast<void>(co_await std::move(transfer));
      }(service_, release(kVersion, kPath, package_)),
      "test.download");
  // The clock may move only once the body has stalled, so the test waits for the state that
  // reports 1000 bytes.
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& state) {
    return state["state"]["kind"] == "downloading" && state["state"]["received"] == 1000;
  }));
  // 900,000 milliseconds are 15 minutes, enough to reach the deadline of one attempt.
  clock_.advance(900'000);
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  EXPECT_EQ(clock_.sleeps(), (std::vector<std::int64_t>{30'000}));  // retried after the deadline
}

}  // namespace
}  // namespace download_test
}  // namespace qv::app::updates
