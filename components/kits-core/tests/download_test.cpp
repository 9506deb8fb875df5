// Tests of the kit download over real sockets against the scriptable cloud, with the retry waits
// on a virtual clock: resume, restarts, the status table, size limits, deadlines and file errors.
#include "qv/kits_core/download.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "failing_file_system.hpp"
#include "kit_fixture.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/http/transfer.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::kits_core {
namespace download_test {
namespace {

// Runs the real download code against a local scripted server and compares the cache file, the
// requests, the progress and the retry log with what each case expects. The download runs on a
// second thread and sleeps on a virtual clock, which the test thread advances, so retry waits cost
// no real time. Socket delays do pass in real time, which is why the policy's timeout is short.
// Most tests fill the cache file, script the answers, call run() and then look at the results.
constexpr std::uint64_t kSize = 5'000;

// The pattern is "a", "h", "o", "v", "c" and so on, repeating after 26 bytes. Bytes written at a
// wrong offset therefore show up in a comparison: 1,000 is not a multiple of 26, so a file
// restarted there would not match.
std::string package_bytes() {
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

struct Outcome {
  std::expected<void, KitError> result;
  std::vector<std::int64_t> waits_ms;  // each retry's wait, as the clock saw it
};

class DownloadTest : public ::testing::Test {
 protected:
  // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
  DownloadTest() {
    auto made = make_download_client("Quorvane-Agent/test");
    EXPECT_TRUE(made) << made.error();
    client_ = std::move(*made);
  }

  std::filesystem::path cache() const { return dir_.path() / "cache" / "game-1.0.0.zip.part"; }
  KitDownload download() const { return {cloud_.base_url() + "/kits/my-kit.zip", cache(), kSize}; }
  void cache_holds(std::string_view bytes) const { testing::write_file(cache(), bytes); }
  std::vector<qv::testing::RecordedRequest> kit_requests() const { return cloud_.requests(); }

  // Runs the download on a thread of its own and lets the clock through `retries` waits.
  Outcome run(std::size_t retries, FileSystem* fs = nullptr) {
    FileSystem& files = fs ? *fs : local_;
    // The lambda captures locals and members by reference, so run() must not return before the
    // future is finished.
    auto pending = std::async(std::launch::async, [&] {
      return download_kit(*client_, download(), policy_,
                          [this](std::uint64_t received, std::uint64_t total) {
                            // Called on the download's thread without a lock. Tests read progress_
                            // only after run() has collected the future, which orders the two
                            // threads.
                            progress_.emplace_back(received, total);
                          },
                          files, clock_);
    });
    Outcome outcome;
    for (std::size_t i = 0; i < retries; ++i) {
      // If no sleeper appears, the loop stops without failing the test; the missing entry in
      // waits_ms shows it, and the loop below still brings the download to its end.
      if (!clock_.wait_for_thread_sleepers(1)) break;
      // Measured before the clock moves: the sleeper's deadline minus the present time is the full
      // wait it asked for.
      const std::int64_t wait = *clock_.next_thread_deadline_ms() - clock_.mono_ms();
      outcome.waits_ms.push_back(wait);
      clock_.advance(wait);
    }
    // A download that sleeps more often than expected is let through, and its waits recorded.
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      // With no sleeper there is no deadline to read; the download is busy with its sockets, so
      // this thread only gives way.
      if (clock_.thread_sleepers() == 0) {
        std::this_thread::yield();
        continue;
      }
      const std::int64_t wait = *clock_.next_thread_deadline_ms() - clock_.mono_ms();
      outcome.waits_ms.push_back(wait);
      clock_.advance(wait);
    }
    outcome.result = pending.get();
    return outcome;
  }

  testing::TempDir dir_;
  qv::testing::FakeCloud cloud_;
  qv::async::VirtualClock clock_;
  LocalFileSystem local_;
  std::unique_ptr<http::HandlePool> client_;
  // The 600 ms delays and stalls scripted below are four times this limit, which leaves room for a
  // slow machine.
  DownloadPolicy policy_{.timeout_ms = 150};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
  const std::string content_ = package_bytes();
  qv::log::ScopedCapture log_;

  // The cache folder has to exist before cache_holds or the download writes into it.
  void SetUp() override { std::filesystem::create_directories(cache().parent_path()); }
};

// No route is scripted, so the success can come only from the file already holding kSize bytes.
TEST_F(DownloadTest, ACompleteCacheFileSendsNoRequest) {
  cache_holds(content_);
  const Outcome outcome = run(0);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message();
  EXPECT_TRUE(kit_requests().empty());
  EXPECT_EQ(testing::read_file(cache()), content_);
}

// The cache holds 5,007 bytes for a package of 5,000. The missing range header proves that the
// surplus file is not resumed from, and the last line that none of it remains.
TEST_F(DownloadTest, ALongerCacheFileIsEmptiedAndThePackageFetchedWhole) {
  cache_holds(content_ + "surplus");
  cloud_.on("GET", "/kits/my-kit.zip").reply_ranged(content_);
  const Outcome outcome = run(0);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message();
  ASSERT_EQ(kit_requests().size(), 1U);
  EXPECT_FALSE(kit_requests()[0].header("range"));
  EXPECT_EQ(kit_requests()[0].header("user-agent"), "Quorvane-Agent/test");
  EXPECT_FALSE(kit_requests()[0].header("authorization"));
  EXPECT_EQ(testing::read_file(cache()), content_);
}

TEST_F(DownloadTest, APartialCacheFileResumesWithARangeAndReportsEveryChunk) {
  cache_holds(content_.substr(0, 1'000));
  cloud_.on("GET", "/kits/my-kit.zip").reply_ranged(content_);
  const Outcome outcome = run(0);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message();
  ASSERT_EQ(kit_requests().size(), 1U);
  EXPECT_EQ(kit_requests()[0].header("range"), "bytes=1000-");
  EXPECT_EQ(testing::read_file(cache()), content_);
  ASSERT_FALSE(progress_.empty());
  // Progress counts from the start of the package, cached bytes included, so even the first report
  // is above 1,000.
  EXPECT_GT(progress_.front().first, 1'000U);
  EXPECT_EQ(progress_.back(), std::make_pair(kSize, kSize));
  EXPECT_TRUE(outcome.waits_ms.empty());
}

TEST_F(DownloadTest, AServerIgnoringTheRangeRestartsTheFileWithoutARetry) {
  // The old bytes are all "x", unlike the package, so any that survived the restart would break
  // the comparison below.
  cache_holds(std::string(1'000, 'x'));
  cloud_.on("GET", "/kits/my-kit.zip").reply(200, content_).header("Content-Type", "application/zip");
  const Outcome outcome = run(0);
  ASSERT_TRUE(outcome.result) << outcome.result.error().message();
  EXPECT_EQ(kit_requests().size(), 1U);
  EXPECT_EQ(testing::read_file(cache()), content_);
  EXPECT_EQ(log_.count("kits.download.retry"), 0U);
}

// Each first answer fails the attempt with its reason; after one 1 s wait the retry asks for the
// bytes the cache file then holds and completes the package.
TEST_F(DownloadTest, RetryableAnswersWaitOneSecondAndResumeFromTheCacheFile) {
  struct Case {
    std::string name;
    std::size_t cached;
    std::function<void(qv::testing::Route)> first;
    std::string reason;                   // empty: the transport's own text
    std::optional<std::string> resume;    // the retry's range header
  };
  const std::string body = content_;
  // The last column shows what the failed attempt left in the cache. A body that stalls after
  // 2,000 bytes keeps them, so the retry asks for "bytes=2000-". A refused range or a wrong or
  // absent Content-Range casts doubt on the cached part, so the retry sends no range and starts
  // over.
  const std::vector<Case> cases = {
      {"head too late", 1'000, [&](auto r) { r.reply_ranged(body).delay_ms(600); }, "timeout", "bytes=1000-"},
      {"body stalls", 0, [&](auto r) { r.reply(200, body).stall_after(2'000, 600); }, "idle", "bytes=2000-"},
      {"body ends early", 0, [&](auto r) { r.reply(200, body.substr(0, 3'000)); }, "short", "bytes=3000-"},
      {"connection cut", 0, [&](auto r) { r.reply(200, body).cut_after(2'500); }, "", "bytes=2500-"},
      {"range refused", 1'000, [](auto r) { r.reply(416); }, "416", std::nullopt},
      {"range of another start", 1'000,
       [&](auto r) { r.reply(206, body).header("Content-Range", "bytes 0-4999/5000"); }, "content-range",
       std::nullopt},
      {"range without content-range", 1'000, [&](auto r) { r.reply(206, body.substr(1'000)); }, "content-range",
       std::nullopt},
      {"too many requests", 1'000, [](auto r) { r.reply(429); }, "429", "bytes=1000-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server and a log capture for each case make the counts below start from zero. The clock is
    // shared and keeps its advanced time, so waits are measured as differences.
    qv::testing::FakeCloud cloud;
    qv::log::ScopedCapture log;
    std::filesystem::remove(cache());
    if (c.cached > 0) cache_holds(content_.substr(0, c.cached));
    qv::testing::Route route = cloud.on("GET", "/kits/my-kit.zip");
    c.first(route);
    // Queued after the case's own answer, so the second request gets it. It honours a range if
    // there is one and sends the whole package otherwise.
    route.reply_ranged(content_);
    auto pending = std::async(std::launch::async, [&] {
      return download_kit(*client_, {cloud.base_url() + "/kits/my-kit.zip", cache(), kSize}, policy_, nullptr,
                          local_, clock_);
    });
    ASSERT_TRUE(clock_.wait_for_thread_sleepers(1));
    // Read while the download is asleep; after the advance this deadline would be gone.
    EXPECT_EQ(*clock_.next_thread_deadline_ms() - clock_.mono_ms(), 1'000);
    clock_.advance(1'000);
    const auto result = pending.get();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(testing::read_file(cache()), content_);
    const auto retries = log.sink().events_with_key("kits.download.retry");
    ASSERT_EQ(retries.size(), 1U);
    // Attempts are logged from 0, so the first failure is attempt 0.
    EXPECT_EQ(std::get<std::uint64_t>(*retries[0].field("attempt")), 0U);
    if (c.reason.empty()) {
      // The transport's wording is not fixed here, only that some reason is logged.
      EXPECT_FALSE(retries[0].text("reason").empty());
    } else {
      EXPECT_EQ(retries[0].text("reason"), c.reason);
    }
    const auto requests = cloud.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].header("range"), c.resume);
  }
}

// Six attempts have five waits between them, 31 seconds in all on the virtual clock. The last
// failure is returned at once, without a sixth wait or retry event.
TEST_F(DownloadTest, AServerThatKeepsFailingIsTriedSixTimesWithDoublingWaits) {
  cloud_.on("GET", "/kits/my-kit.zip").reply(503);
  const Outcome outcome = run(5);
  ASSERT_FALSE(outcome.result);
  EXPECT_EQ(outcome.result.error(), KitError::of(Code::DownloadFailed, "503"));
  EXPECT_EQ(outcome.result.error().message(), "descarga fallida: 503");
  EXPECT_EQ(outcome.waits_ms, (std::vector<std::int64_t>{1'000, 2'000, 4'000, 8'000, 16'000}));
  EXPECT_EQ(kit_requests().size(), 6U);
  const auto retries = log_.sink().events_with_key("kits.download.retry");
  ASSERT_EQ(retries.size(), 5U);
  for (std::uint64_t i = 0; i < retries.size(); ++i) {
    EXPECT_EQ(std::get<std::uint64_t>(*retries[i].field("attempt")), i);
    EXPECT_EQ(retries[i].text("reason"), "503");
  }
}

// The Location header leads to a route that would deliver the package, so following the redirect
// would turn the expected failure into a success. The reasons read "http 404" here, while
// retryable statuses such as 503 give the bare number.
TEST_F(DownloadTest, OtherStatusesFailAtOnceAndARedirectIsNeverFollowed) {
  cloud_.on("GET", "/kits/elsewhere.zip").reply_ranged(content_);
  for (const auto& [status, reason] : {std::pair{404U, "http 404"}, {302U, "http 302"}, {401U, "http 401"},
                                       {600U, "http 600"}}) {
    SCOPED_TRACE(status);
    cloud_.on("GET", "/kits/my-kit.zip").reply(status).header("Location", cloud_.base_url() + "/kits/elsewhere.zip");
    const std::size_t before = kit_requests().size();
    const Outcome outcome = run(0);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error(), KitError::of(Code::DownloadFailed, reason));
    // The server keeps its record through all the cases, so each one is compared with the count
    // taken just before it.
    EXPECT_EQ(kit_requests().size(), before + 1);
    EXPECT_TRUE(outcome.waits_ms.empty());
  }
  EXPECT_EQ(log_.count("kits.download.retry"), 0U);
}

// The longer body is 5,007 bytes against an expected 5,000. The first two cases reveal this in the
// headers; the chunked one has no length, so the excess shows only as bytes arrive.
TEST_F(DownloadTest, MoreBytesThanThePackageFailAndRemoveTheCacheFile) {
  struct Case {
    std::string name;
    std::function<void(qv::testing::Route)> answer;
  };
  const std::string longer = content_ + "surplus";
  const std::vector<Case> cases = {
      {"declared length", [&](auto r) { r.reply(200, longer); }},
      {"declared length after a resume",
       [&](auto r) { r.reply(206, longer.substr(1'000)).header("Content-Range", "bytes 1000-5006/5007"); }},
      {"received without a length", [&](auto r) { r.reply(200, longer).chunked(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so reports of the previous case have to go.
    progress_.clear();
    cache_holds(content_.substr(0, 1'000));
    c.answer(cloud_.on("GET", "/kits/my-kit.zip"));
    const Outcome outcome = run(0);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code, Code::TooLarge);
    // The file must be gone, or a later download would build on bytes of a package with the wrong
    // size.
    EXPECT_FALSE(std::filesystem::exists(cache()));
    // Even when too many bytes arrive, no report may exceed the total.
    for (const auto& [received, total] : progress_) EXPECT_LE(received, total);
  }
  EXPECT_EQ(log_.count("kits.download.retry"), 0U);
}

// The server would deliver the package, so the failure comes only from opening the cache file.
// Refused permission and a read-only system both mean FolderNotWritable, while a full disk is
// InstallFailed.
TEST_F(DownloadTest, AFolderThatRefusesWritesFailsAtOnceWithoutARetry) {
  cloud_.on("GET", "/kits/my-kit.zip").reply_ranged(content_);
  for (const auto& [error, code] :
       {std::pair{std::errc::permission_denied, Code::FolderNotWritable},
        {std::errc::read_only_file_system, Code::FolderNotWritable},
        {std::errc::no_space_on_device, Code::InstallFailed}}) {
    testing::FailingFileSystem failing(local_);
    failing.fail_operation = "open_append";
    failing.error = std::make_error_code(error);
    const Outcome outcome = run(0, &failing);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code, code);
  }
  // One request for each of the three errors: a file error is not retried.
  EXPECT_EQ(kit_requests().size(), 3U);
  EXPECT_EQ(log_.count("kits.download.retry"), 0U);
}

}  // namespace
}  // namespace download_test
}  // namespace qv::kits_core
