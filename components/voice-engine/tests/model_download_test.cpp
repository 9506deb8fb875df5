// qv/voice_engine/model_download_test.cpp - downloads against the loopback fake cloud.
#include "qv/voice_engine/model_download.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "file_fixture.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_engine/digest.hpp"
#include "qv/voice_engine/model_files.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace qv::voice_engine {
namespace model_download_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using voice_core::Code;

// Runs model downloads against a loopback fake server and checks the resulting files, progress
// reports, retry logs and requests. The fixture derives the catalogue entry from its own content
// and aims a downloader at the server, whose address is taken when the downloader is made, so a
// replaced server needs a new downloader. Bytes gather in a .part file, which becomes the model
// only once its digest matches; a stamp then marks it as verified. The redirect rules are also
// tested directly, without a server.
constexpr std::string_view kPath = "/org/speech/resolve/0123456789abcdef0123456789abcdef01234567/m.bin";

// Gives the same bytes on each run, so digests and resume offsets can be repeated. The bytes vary
// along the file, so a piece written at the wrong offset changes the digest, which a file of equal
// bytes would hide.
std::string content_of(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 7;
  for (char& c : out) {
    state = state * 1103515245U + 12345U;
    // Takes the top byte because the low bits of such a generator repeat after short cycles. From
    // state 7 the first step wraps to 3429651764, whose top byte is 204.
    c = static_cast<char>(state >> 24);
  }
  return out;
}

// Holds one server, one temporary folder and one cancel flag per test. The helpers share
// progress_, so a test that runs several downloads clears it before checking the reports of the
// next one.
class ModelDownloadTest : public ::testing::Test {
 protected:
  ModelDownloadTest() : content_(content_of(300'000)) {}

  // Digest and size are worked out from content_ at each call, so a test that replaces content_
  // gets a matching entry. The host in the URL is not the fake server; base_url in the options
  // brings the request there.
  voice_core::CatalogFile entry() const {
    return voice_core::CatalogFile{"es.fast.model", "m.bin",    "https://hub.example.org" + std::string(kPath),
                                   sha256_hex(content_), content_.size(), "MIT", "A"};
  }

  // The number of delays is the number of retries: the default three allow four requests in all,
  // and an empty list allows one.
  std::shared_ptr<ModelDownloader> downloader(std::vector<std::int64_t> delays = {5, 10, 20}) {
    DownloaderOptions options;
    options.models_dir = models_;
    options.retry_delays_ms = std::move(delays);
    options.base_url = cloud_->base_url();
    // Well below the 3000 ms stalls and delays in the scripts, so those cases run into the timeout
    // quickly.
    options.timeout_ms = 300;
    options.user_agent = "qv-test";
    // Copied when the downloader is made, so a test with its own clock has to set monotonic_
    // first.
    options.monotonic_ms = monotonic_;
    auto made = ModelDownloader::create(std::move(options));
    EXPECT_TRUE(made);
    return *made;
  }

  // Some tests run this on another thread. It appends to progress_ without a lock, so the test
  // must not touch that list until the future has been collected.
  std::expected<fs::path, voice_core::VoiceError> download(ModelDownloader& with) {
    return run_download(with, entry(), [&](const DownloadProgress& p) { progress_.push_back(p); }, cancel_);
  }

  // The full picture of a finished download: right bytes, no partial file, a valid stamp, and a
  // last report of Done with the full size. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void expect_ready(const std::expected<fs::path, voice_core::VoiceError>& result) {
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(*result, models_ / "m.bin");
    EXPECT_EQ(read_file(models_ / "m.bin"), content_);
    EXPECT_FALSE(fs::exists(models_ / "m.bin.part"));
    EXPECT_TRUE(model_ok(models_, entry()));
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back().phase, DownloadPhase::Done);
    EXPECT_EQ(progress_.back().bytes, content_.size());
  }

  // One item per request in order of arrival; an empty string means the request had no Range
  // header.
  std::vector<std::string> ranges() const {
    std::vector<std::string> out;
    for (const auto& request : cloud_->requests()) out.push_back(request.header("Range").value_or(""));
    return out;
  }

  std::string content_;
  // Held by pointer so that a test can swap in a new server, with no routes or recorded requests,
  // for each case.
  std::unique_ptr<qv::testing::FakeCloud> cloud_ = std::make_unique<qv::testing::FakeCloud>();
  qv::testing::TempFolder dir_{"qv-voice-download-"};
  // Must stay below dir_, because members are initialised in order of declaration and this one
  // uses dir_. The folder itself is not created here.
  fs::path models_ = dir_ / "models";
  std::vector<DownloadProgress> progress_;
  // Atomic because a test sets it while the download runs on another thread.
  std::atomic<bool> cancel_{false};
  std::function<std::int64_t()> monotonic_;
  log::ScopedCapture logs_;
};

TEST_F(ModelDownloadTest, FreshDownloadIsPrivateAndStamped) {
  cloud_->on("GET", std::string(kPath)).reply_ranged(content_);
  auto with = downloader();
  expect_ready(download(*with));
  EXPECT_EQ(ranges(), std::vector<std::string>{""});
  struct stat info {};
  ASSERT_EQ(::stat(models_.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions: the folder and the model are
  // open to their owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat((models_ / "m.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(logs_.count("voice.models.downloaded"), 1U);
  EXPECT_EQ(cloud_->requests().at(0).header("user-agent"), "qv-test");
}

// Each case starts with the first 1000 bytes on disk, so the first request asks for the rest. The
// ranges then show whether a failure kept the partial data or threw it away, and the reasons show
// which failures counted as retries.
TEST_F(ModelDownloadTest, ResumesAndRecoversFromRangeTrouble) {
  struct Case {
    std::string what;
    // A plain function pointer is enough because the scripts capture nothing; route and content
    // come in as arguments.
    void (*script)(qv::testing::Route route, const std::string& content);
    std::vector<std::string> ranges;
    std::vector<std::string> reasons;
  };
  // A 200 answer to a ranged request carries the whole body, so the file is started again within
  // the same request and no retry is logged.
  const std::vector<Case> cases = {
      {"resume with Range", [](auto r, const auto& c) { r.reply_ranged(c); }, {"bytes=1000-"}, {}},
      {"200 to a ranged request", [](auto r, const auto& c) { r.reply(200, c).header("Content-Type", "x"); },
       {"bytes=1000-"}, {}},
      {"wrong Content-Range", [](auto r, const auto& c) {
         // The answer claims to start at byte 0 although 1000 was asked for. Its data cannot be
         // placed, so the partial file is dropped and the second request asks for everything.
         r.reply(206, c.substr(1000)).header("Content-Range", "bytes 0-299999/300000").times(1).reply_ranged(c);
       }, {"bytes=1000-", ""}, {"content-range inesperado"}},
      {"416", [](auto r, const auto& c) { r.reply(416).times(1).reply_ranged(c); }, {"bytes=1000-", ""}, {"416"}},
      {"cut body", [](auto r, const auto& c) { r.reply_ranged(c).cut_after(5000).times(1).reply_ranged(c); },
       {"bytes=1000-", "bytes=6000-"}, {"conexión cortada"}},
      {"no data past the timeout", [](auto r, const auto& c) {
         // The 5000 bytes received before the stall are kept: 1000 + 5000 gives the second request
         // its start at 6000.
         r.reply_ranged(c).stall_after(5000, 3000).times(1).reply_ranged(c);
       }, {"bytes=1000-", "bytes=6000-"}, {"sin datos"}},
      {"no answer past the timeout", [](auto r, const auto& c) { r.reply_ranged(c).delay_ms(3000).times(1).reply_ranged(c); },
       {"bytes=1000-", "bytes=1000-"}, {"timeout"}},
      {"429 and 5xx", [](auto r, const auto& c) { r.reply(429).reply(500).reply(503).reply_ranged(c); },
       {"bytes=1000-", "bytes=1000-", "bytes=1000-", "bytes=1000-"}, {"http 429", "http 500", "http 503"}},
      {"same-origin redirects", [](auto r, const auto&) { r.reply(302).header("Location", "/next"); },
       {"bytes=1000-", "bytes=1000-"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cloud_ = std::make_unique<qv::testing::FakeCloud>();  // a fresh server per case
    c.script(cloud_->on("GET", std::string(kPath)), content_);
    // Target of the redirect case, where the Range header has to survive the hop; the other cases
    // never reach it.
    cloud_->on("GET", "/next").reply_ranged(content_);
    fs::remove_all(models_);
    // write_file does not create folders, so without this line the partial file would be missing
    // and the first request would carry no Range.
    fs::create_directory(models_);
    write_file(models_ / "m.bin.part", content_.substr(0, 1000));
    progress_.clear();
    // A capture per case, so retries logged by earlier cases are not counted.
    log::ScopedCapture logs;
    auto with = downloader();
    expect_ready(download(*with));
    EXPECT_EQ(ranges(), c.ranges);
    std::vector<std::string> reasons;
    for (const auto& event : logs.sink().events_with_key("voice.models.retry")) reasons.push_back(event.text("reason"));
    EXPECT_EQ(reasons, c.reasons);
  }
}

// The request count tells final errors from retried ones: a 404 or an oversized body ends after
// one request, while a 5xx or a refused redirect uses all four.
TEST_F(ModelDownloadTest, FinalErrors) {
  struct Case {
    std::string what;
    void (*script)(qv::testing::Route route, const std::string& content);
    std::string display;
    std::size_t requests;
  };
  // When retries run out, the last failure is the one reported: three 503 answers followed by a
  // 502 give "http 502". A refused redirect names only scheme and host, without port or path.
  const std::vector<Case> cases = {
      {"404", [](auto r, const auto&) { r.reply(404); }, "descarga fallida: http 404", 1},
      {"body over the catalogue size", [](auto r, const auto& c) { r.reply(200, c + "x"); },
       "descarga fallida: más grande que el catálogo", 1},
      {"retries used up", [](auto r, const auto&) { r.reply(503).times(3).reply(502); }, "descarga fallida: http 502", 4},
      {"redirect to another host", [](auto r, const auto&) { r.reply(302).header("Location", "http://localhost:1/m"); },
       "descarga fallida: redirección no permitida a http://localhost", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cloud_ = std::make_unique<qv::testing::FakeCloud>();
    c.script(cloud_->on("GET", std::string(kPath)), content_);
    auto with = downloader();
    const auto result = download(*with);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.display);
    EXPECT_EQ(cloud_->requests().size(), c.requests);
    EXPECT_FALSE(fs::exists(models_ / "m.bin"));
    // An empty partial file may stay behind, but none with data in it, so a later download would
    // not resume from bytes of a failed one.
    EXPECT_FALSE(fs::exists(models_ / "m.bin.part") && fs::file_size(models_ / "m.bin.part") > 0);
  }
}

// Four requests make three retry logs. The last failure, the 429, is returned as the error and not
// logged as a retry.
TEST_F(ModelDownloadTest, RetriesAreLoggedWithTheirAttempt) {
  cloud_->on("GET", std::string(kPath)).reply(503).times(3).reply(429);
  auto with = downloader();
  const auto result = download(*with);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), Code::Download);
  EXPECT_EQ(result.error().detail(), "http 429");
  const auto events = logs_.sink().events_with_key("voice.models.retry");
  ASSERT_EQ(events.size(), 3U);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].level, log::Level::Warn);
    EXPECT_EQ(events[i].target, "voice_engine::models::download");
    // Attempts are numbered from 0.
    EXPECT_EQ(events[i].field("attempt"), log::FieldValue(static_cast<std::uint64_t>(i)));
    EXPECT_EQ(events[i].text("reason"), "http 503");
    EXPECT_EQ(events[i].text("file"), "m.bin");
  }
}

TEST_F(ModelDownloadTest, WrongDigestDeletesThePartialFile) {
  cloud_->on("GET", std::string(kPath)).reply_ranged(content_);
  auto with = downloader();
  auto wrong = entry();
  // Has the length and characters of a real digest, so the entry is accepted and the mismatch
  // shows only after the whole file has been fetched and hashed.
  wrong.sha256 = std::string(64, 'a');
  const auto result = run_download(*with, wrong, {}, cancel_);
  ASSERT_FALSE(result);
  // The message carries the digest that was found, not the one that was expected.
  EXPECT_EQ(result.error().display(), "modelo dañado: m.bin: sha256 " + sha256_hex(content_));
  EXPECT_FALSE(fs::exists(models_ / "m.bin.part"));
  EXPECT_FALSE(fs::exists(models_ / "m.bin"));
}

TEST_F(ModelDownloadTest, RedirectChains) {
  // Ten hops are followed, the eleventh is refused (and retried like any client error).
  for (int hop = 0; hop < 9; ++hop) {
    cloud_->on("GET", "/hop" + std::to_string(hop)).reply(307).header("Location", "/hop" + std::to_string(hop + 1));
  }
  cloud_->on("GET", std::string(kPath)).reply(302).header("Location", "/hop0");
  cloud_->on("GET", "/hop9").reply_ranged(content_);
  // Without retries, one refused chain ends the download at once.
  auto with = downloader({});
  expect_ready(download(*with));

  // Now /hop9 sends the client on as well, which makes the eleventh hop.
  cloud_->on("GET", "/hop9").reply(307).header("Location", "/hop10");
  cloud_->on("GET", "/hop10").reply_ranged(content_);
  // The first download left a Ready file, which would end the next call before any request.
  ASSERT_TRUE(remove_model_files(models_, entry()));
  const auto refused = download(*with);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "descarga fallida: demasiadas redirecciones");
}

// Three starting states that need no network. The route would answer 500, and the last check
// confirms that no request arrived in any of them.
TEST_F(ModelDownloadTest, NothingToFetch) {
  fs::create_directory(models_);
  auto with = downloader();
  cloud_->on("GET", std::string(kPath)).reply(500);

  // A Ready file: one Done report, no request, nothing hashed.
  write_file(models_ / "m.bin", content_);
  ASSERT_TRUE(write_stamp(models_ / "m.bin", entry().sha256));
  ASSERT_TRUE(download(*with));
  ASSERT_EQ(progress_.size(), 1U);
  EXPECT_EQ(progress_[0].phase, DownloadPhase::Done);

  // An unstamped file of the right digest is re-stamped.
  fs::remove(models_ / "m.bin.ok");
  progress_.clear();
  expect_ready(download(*with));
  EXPECT_EQ(progress_.front().phase, DownloadPhase::Verifying);

  // A partial file as long as the entry is hashed and moved into place.
  ASSERT_TRUE(remove_model_files(models_, entry()));
  // Nothing is left to ask for when the partial file already has the full length, so the work goes
  // straight to hashing.
  write_file(models_ / "m.bin.part", content_);
  progress_.clear();
  expect_ready(download(*with));
  EXPECT_TRUE(cloud_->requests().empty());
}

TEST_F(ModelDownloadTest, DamagedFilesAreReplaced) {
  cloud_->on("GET", std::string(kPath)).reply_ranged(content_);
  fs::create_directory(models_);
  auto with = downloader();
  struct Case {
    std::string what;
    std::string model;
    std::string part;
    std::size_t corrupt_logs;
  };
  std::string flipped = content_;
  // One flipped bit keeps the size right, so only hashing can find the damage. That is the case
  // that logs corruption; the other two are ruled out by their length.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  for (const Case& c : {Case{"unverified with another digest", flipped, "", 1},
                        Case{"wrong size", content_.substr(1), "", 0},
                        Case{"partial longer than the entry", "", content_ + "xx", 0}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(remove_model_files(models_, entry()));
    if (!c.model.empty()) write_file(models_ / "m.bin", c.model);
    if (!c.part.empty()) write_file(models_ / "m.bin.part", c.part);
    log::ScopedCapture logs;
    // All cases share one server, so requests are counted from here.
    const std::size_t before = cloud_->requests().size();
    expect_ready(download(*with));
    EXPECT_EQ(logs.count("voice.models.corrupt"), c.corrupt_logs);
    ASSERT_EQ(cloud_->requests().size(), before + 1);
    // No Range header: none of the damaged bytes are reused, not even those of the overlong
    // partial file.
    EXPECT_FALSE(cloud_->requests().back().header("Range"));
  }
}

TEST_F(ModelDownloadTest, CancelDuringARetryWait) {
  cloud_->on("GET", std::string(kPath)).reply(503);
  // A single wait of 60 seconds, so returning within half a second is possible only if the wait
  // itself watches the cancel flag.
  auto with = downloader({60'000});
  auto running = std::async(std::launch::async, [&] { return download(*with); });
  // Cancelling only after the first request has arrived makes sure the download is under way.
  ASSERT_TRUE(cloud_->wait_for_requests(1));
  const auto set_at = std::chrono::steady_clock::now();
  cancel_ = true;
  const auto result = running.get();
  EXPECT_LT(std::chrono::steady_clock::now() - set_at, std::chrono::milliseconds(500));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "cancelado");
}

TEST_F(ModelDownloadTest, OneEntryIsNeverDownloadedTwiceAtOnce) {
  // Holds back the first answer so the first download is still running when the second starts. The
  // 300 ms timeout of the downloader ends that attempt before the 2000 ms are over, so the overlap
  // is about that long.
  cloud_->on("GET", std::string(kPath)).reply_ranged(content_).delay_ms(2'000).times(1).reply_ranged(content_);
  auto with = downloader();
  auto first = std::async(std::launch::async, [&] { return download(*with); });
  ASSERT_TRUE(cloud_->wait_for_requests(1));
  // The second call has its own flag, and no progress callback, so it shares neither cancel_ nor
  // progress_ with the running thread.
  std::atomic<bool> no_cancel{false};
  const auto second = run_download(*with, entry(), {}, no_cancel);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().display(), "descarga fallida: m.bin ya se está descargando");
  cancel_ = true;
  EXPECT_EQ(first.get().error().code(), Code::Cancelled);
  // The flag stays set until cleared and would cancel the next call too.
  cancel_ = false;
  expect_ready(download(*with));  // the registry let go of the entry
}

TEST_F(ModelDownloadTest, ProgressAtMostEvery200Ms) {
  // A virtual clock that moves 30 ms each time it is read.
  std::int64_t now = 0;
  std::vector<std::int64_t> reported_at;
  // Each read moves the clock by 30 ms, so at least seven reads (210 ms) must pass between two
  // spaced reports, however fast the transfer is.
  monotonic_ = [&] { return now += 30; };
  const std::string big = content_of(2'000'000);
  // Set before entry() is called, so that size and digest describe the larger content.
  content_ = big;
  cloud_->on("GET", std::string(kPath)).reply_ranged(content_);
  auto with = downloader();
  const auto result = run_download(
      *with, entry(),
      [&](const DownloadProgress& p) {
        progress_.push_back(p);
        // Reads now directly, because calling the clock would move it on.
        reported_at.push_back(now);
      },
      cancel_);
  expect_ready(result);
  ASSERT_GE(progress_.size(), 3U);
  // Leaves out the last report: Done is sent when the work ends, however recent the report before
  // it.
  for (std::size_t i = 1; i + 1 < reported_at.size(); ++i) EXPECT_GE(reported_at[i] - reported_at[i - 1], 200) << i;
  for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i].bytes, progress_[i - 1].bytes);
  EXPECT_EQ(progress_.front().phase, DownloadPhase::Downloading);
  EXPECT_EQ(progress_.front().id, "es.fast.model");
  EXPECT_EQ(progress_.front().size, big.size());
}

TEST_F(ModelDownloadTest, EntryChecksComeFirst) {
  auto with = downloader();
  auto bad = entry();
  // A name that leads out of the models folder is refused before any request is made.
  bad.file = "../escape";
  EXPECT_EQ(run_download(*with, bad, {}, cancel_).error().code(), Code::InvalidInput);
  EXPECT_TRUE(cloud_->requests().empty());
}

TEST(RedirectPolicyTest, Decisions) {
  // Starts on hub.test may move to subdomains of either name listed here.
  const RedirectDomains domains{"hub.test", "hubdl.test"};
  struct Case {
    std::string start;
    std::string target;
    std::size_t earlier_hops;
    std::string refusal;  // empty: followed
  };
  // An omitted port equals the scheme's default, so 443 passes and 8443 does not. Domain names
  // match only at a dot, which refuses evilhub.test. Going from https to http is refused, while
  // http to https on the same host and port is followed.
  const std::vector<Case> cases = {
      {"https://hub.test/a", "https://hub.test/b", 0, ""},
      {"https://hub.test/a", "https://hub.test:443/b", 0, ""},
      {"https://hub.test/a", "https://hub.test:8443/b", 0, "redirección no permitida a https://hub.test"},
      {"https://hub.test/a", "https://cdn-lfs.hubdl.test/x", 0, ""},
      {"https://hub.test/a", "https://eu.cdn.hub.test/x", 0, ""},
      {"https://hub.test/a", "https://evilhub.test/x", 0, "redirección no permitida a https://evilhub.test"},
      {"https://hub.test/a", "https://other.example/x", 0, "redirección no permitida a https://other.example"},
      {"https://hub.test/a", "http://hub.test/b", 0, "redirección no permitida a http://hub.test"},
      {"http://127.0.0.1:80/a", "http://127.0.0.1/b", 0, ""},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:9090/b", 0, "redirección no permitida a http://127.0.0.1"},
      {"http://127.0.0.1:8080/a", "https://127.0.0.1:8080/b", 0, ""},  // same host and port, now secure
      {"https://hub.test/a", "https://hub.test/b", 9, ""},
      {"https://hub.test/a", "https://hub.test/b", 10, "demasiadas redirecciones"},
  };
  for (const Case& c : cases) {
    // The visited list includes the start, so nine earlier hops make ten addresses and one more is
    // allowed; ten earlier hops make eleven and the limit is reached.
    std::vector<std::string> visited{c.start};
    for (std::size_t i = 0; i < c.earlier_hops; ++i) visited.push_back(c.start + std::to_string(i));
    const auto decided = redirect_policy(c.target, visited, domains);
    if (c.refusal.empty()) {
      // The text after the macro is evaluated only when the check fails, so error() is not called
      // on a success.
      EXPECT_TRUE(decided) << c.target << ": " << decided.error();
    } else {
      ASSERT_FALSE(decided) << c.target;
      EXPECT_EQ(decided.error(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace model_download_test
}  // namespace qv::voice_engine
