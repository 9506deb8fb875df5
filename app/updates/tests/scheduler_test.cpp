// Tests of the scheduler on the virtual clock: its deadlines, the recent-signal shortcut, each
// answer of the manifest probe, the entity tag kept only after an answered check, and `busy`
// given back only by its owner.
#include "updates/services/scheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "qv/text/time_format.hpp"
#include "qv/updates_core/jitter.hpp"
#include "updates/commands/updates_commands.hpp"
#include "updates/services/check_flow.hpp"
#include "updates/services/plugin_backend.hpp"
#include "updates/services/probe.hpp"

namespace qv::app::updates {
namespace {

using testing::UpdatesFixture;
using updates_core::ServerSignal;
using updates_core::Version;

constexpr std::int64_t kFirstDelay = 30'000;
constexpr std::int64_t kInterval = 21'600'000;
constexpr std::int64_t kJitterMax = 1'800'000;
constexpr const char* kNew = "0.1.45000";
constexpr Version kNewVersion{0, 1, 45000};

std::string manifest(const std::string& version) { return R"({"version":")" + version + R"("})"; }
bool kind_is(const json::OrderedValue& state, std::string_view kind) { return state["state"]["kind"] == kind; }

class SchedulerTest : public ::testing::Test, public UpdatesFixture {
 protected:
  [[nodiscard]] std::string endpoint() const { return release_endpoint_path("0.1.44153"); }
  [[nodiscard]] std::string manifest_path() const { return std::string(kLatestManifestPath); }
  // The delays the scheduler draws, in order: one for every pass over its deadline.
  std::int64_t next_jitter() { return jitter_.next_delay_ms(kJitterMax); }
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> requests_to(const std::string& path) const {
    std::vector<qv::testing::RecordedRequest> out;
    for (auto& request : cloud_.requests()) {
      if (request.path() == path) out.push_back(request);
    }
    return out;
  }
  json::OrderedValue status() { return run(updates_status(*service_)).value_or(json::OrderedValue{}); }
  [[nodiscard]] std::string now_text() const { return qv::text::format_utc_millis(clock_.now_ms()); }

  updates_core::SplitMixJitter jitter_{testing::kJitterSeed};
};

TEST_F(SchedulerTest, TheFirstWakeIsThirtySecondsInAndLaterOnesAnIntervalPlusJitter) {
  cloud_.on("GET", manifest_path()).reply_with([](const qv::testing::RecordedRequest& request) {
    if (request.header("If-None-Match") == "\"m1\"") return qv::testing::ComputedReply{304, ""};
    return qv::testing::ComputedReply{200, manifest("0.1.44153"), {{"ETag", "\"m1\""}}};
  });
  start();
  static_cast<void>(next_jitter());  // drawn before the first wake, which takes none
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  EXPECT_EQ(clock_.sleeps()[0], kFirstDelay);
  clock_.advance(kFirstDelay - 1);
  EXPECT_TRUE(cloud_.requests().empty());
  clock_.advance(1);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
  EXPECT_EQ(status()["last_check_at"], "2026-01-01T00:00:30.000Z");
  EXPECT_EQ(read_setting("latest_etag"), "'\"m1\"'");

  // Sleeps: the first wake, the probe's time limit, the next wake.
  ASSERT_TRUE(clock_.wait_for_sleeps(3));
  const std::int64_t second = kInterval + next_jitter();
  EXPECT_EQ(clock_.sleeps()[2], second);
  clock_.advance(second);
  ASSERT_TRUE(clock_.wait_for_sleeps(5));
  const auto probes = requests_to(manifest_path());
  ASSERT_EQ(probes.size(), 2U);
  EXPECT_FALSE(probes[0].header("If-None-Match").has_value());
  EXPECT_EQ(probes[1].header("If-None-Match"), "\"m1\"");
  EXPECT_EQ(status()["last_check_at"], now_text());  // a 304 counts as a check that found nothing new
  EXPECT_TRUE(requests_to(endpoint()).empty());
}

TEST_F(SchedulerTest, SwitchingAutomaticChecksNeverBringsAWakeForward) {
  start();
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  clock_.advance(10'000);
  ASSERT_TRUE(run(updates_set_auto_check({false}, *service_)).has_value());
  ASSERT_TRUE(run(updates_set_auto_check({true}, *service_)).has_value());
  ASSERT_TRUE(clock_.wait_for_sleeps(2));
  EXPECT_EQ(clock_.sleeps()[1], kFirstDelay - 10'000);  // still 30 s after the start
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(SchedulerTest, OffAtTheStartAndOnTwoMinutesLaterWakesAtOnce) {
  cloud_.on("GET", manifest_path()).reply(304);
  start({.auto_check = false});
  clock_.advance(120'000);
  EXPECT_TRUE(clock_.sleeps().empty());  // parked, not sleeping
  ASSERT_TRUE(run(updates_set_auto_check({true}, *service_)).has_value());
  ASSERT_TRUE(cloud_.wait_for_requests(1));
  EXPECT_EQ(cloud_.requests()[0].path(), manifest_path());
  EXPECT_EQ(clock_.sleeps()[0], 0);
}

TEST_F(SchedulerTest, AWakeThatFindsACheckRunningIsSkippedAndCountsAsARun) {
  start();
  static_cast<void>(next_jitter());
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  std::optional<BusyToken> manual = service_->try_take_busy();
  ASSERT_TRUE(manual.has_value());
  clock_.advance(kFirstDelay);
  ASSERT_TRUE(clock_.wait_for_sleeps(2));
  EXPECT_EQ(clock_.sleeps()[1], kInterval + next_jitter());
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_TRUE(service_->busy());  // still the manual check's
}

TEST_F(SchedulerTest, ARecentSignalWithANewerVersionSchedulesAFetchWithoutProbing) {
  start();
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  service_->with_state([&](LiveUpdateState& s) { s.last_server_signal = ServerSignal{kNewVersion, clock_.mono_ms()}; });
  qv::log::ScopedCapture logs;
  clock_.advance(kFirstDelay);
  ASSERT_TRUE(clock_.wait_for_sleeps(3));  // the fetch's delay and the next wake
  ASSERT_EQ(logs.count("update.fetch_scheduled"), 1U);
  EXPECT_TRUE(service_->with_state([](const LiveUpdateState& s) { return s.pending_fetch.has_value(); }));
  EXPECT_FALSE(service_->busy());
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(SchedulerTest, ARecentSignalWithoutAVersionRecordsACheckWithoutAnyRequest) {
  start();
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  service_->with_state([&](LiveUpdateState& s) { s.last_server_signal = ServerSignal{std::nullopt, clock_.mono_ms()}; });
  clock_.advance(3'600'000);  // an hour on: past the first wake, within the interval
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
  EXPECT_EQ(status()["last_check_at"], now_text());
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_FALSE(service_->busy());
}

TEST_F(SchedulerTest, EachProbeAnswerOverSuccessiveWakes) {
  struct Case {
    const char* name;
    std::function<void(qv::testing::Route&)> script;
    std::function<void(updates_core::UpdateSettings&)> settings;
    const char* phase;                  // the state's phase after the wake, as JSON
    bool check_recorded;                // last_check_at becomes the wake's time
    const char* warning;                // the scheduler's "update.probe_failed" {error}, if any
    bool slow;                          // the probe is abandoned after 30 s
  };
  const auto reply = [](unsigned status, std::string body) {
    return [status, body](qv::testing::Route& route) { route.reply(status, body); };
  };
  const auto no_change = [](updates_core::UpdateSettings&) {};
  const Case cases[] = {
      {"a server error", reply(503, ""), no_change, R"({"kind":"error","error":"server"})", false, "Server", false},
      {"not modified", reply(304, ""), no_change, R"({"kind":"up_to_date"})", true, nullptr, false},
      {"a letter before the digits", reply(200, manifest("v0.1.45000")), no_change, R"({"kind":"up_to_date"})", true,
       nullptr, false},
      {"the running version", reply(200, manifest("0.1.44153")), no_change, R"({"kind":"up_to_date"})", true, nullptr,
       false},
      {"a newer version the user rejected", reply(200, manifest(kNew)),
       [](updates_core::UpdateSettings& s) { s.rejected_version = kNew; }, R"({"kind":"up_to_date"})", false, nullptr,
       false},
      {"a newer version the user postponed", reply(200, manifest(kNew)),
       [](updates_core::UpdateSettings& s) {
         s.rejected_version.reset();
         s.postponed_version = kNew;
       },
       R"({"kind":"up_to_date"})", false, nullptr, false},
      {"an undecodable body", reply(200, "{"), no_change, R"({"kind":"error","error":"server"})", false, "Server",
       false},
      {"no answer within 30 s",
       [](qv::testing::Route& route) { route.reply(200, manifest("0.1.44153")).delay_ms(1'000); }, no_change,
       R"({"kind":"error","error":"network"})", false, "Network", true},
  };
  start();
  static_cast<void>(next_jitter());
  std::int64_t wait = kFirstDelay;
  std::size_t sleeps = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto route = cloud_.on("GET", manifest_path());
    c.script(route);
    run(service_->cell->update(c.settings));
    const auto before = status()["last_check_at"];
    ASSERT_TRUE(clock_.wait_for_sleeps(sleeps));
    qv::log::ScopedCapture logs;
    clock_.advance(wait);
    if (c.slow) {
      ASSERT_TRUE(clock_.wait_for_sleeps(sleeps + 1));  // the probe's limit
      clock_.advance(30'000);
    }
    sleeps += 2;
    ASSERT_TRUE(clock_.wait_for_sleeps(sleeps));  // the probe's limit, then the next wake
    wait = kInterval + next_jitter() - (c.slow ? 30'000 : 0);
    EXPECT_EQ(clock_.sleeps()[sleeps - 1], wait);
    const json::OrderedValue state = status();
    EXPECT_EQ(json::to_text(state["state"]), c.phase);
    EXPECT_EQ(state["last_check_at"], c.check_recorded ? json::OrderedValue(now_text()) : before);
    const auto warnings = logs.sink().events_with_key("update.probe_failed");
    const auto warned = std::count_if(warnings.begin(), warnings.end(),
                                      [](const qv::log::CapturedEvent& e) { return e.level == qv::log::Level::Warn; });
    ASSERT_EQ(warned, c.warning != nullptr ? 1 : 0);
    if (c.warning != nullptr) {
      const auto warning = std::find_if(warnings.begin(), warnings.end(), [](const qv::log::CapturedEvent& e) {
        return e.level == qv::log::Level::Warn;
      });
      EXPECT_EQ(warning->text("error"), c.warning);
    }
    EXPECT_FALSE(service_->busy());
  }
  EXPECT_TRUE(requests_to(endpoint()).empty());
}

TEST_F(SchedulerTest, TheManifestTagIsKeptOnlyOnceTheCheckItStartedGotAnAnswer) {
  const std::string package(4096, 'p');
  cloud_.on("GET", manifest_path()).reply_with([](const qv::testing::RecordedRequest& request) {
    if (request.header("If-None-Match") == "\"m2\"") return qv::testing::ComputedReply{304, ""};
    return qv::testing::ComputedReply{200, manifest(kNew), {{"ETag", "\"m2\""}}};
  });
  cloud_.on("GET", endpoint()).reply(503).times(1).reply(
      200, release_document(kNew, "/u/Quorvane_0.1.45000_x64-setup.exe", sign(package, kNew)));
  start();
  static_cast<void>(next_jitter());
  ASSERT_TRUE(clock_.wait_for_sleeps(1));

  clock_.advance(kFirstDelay);  // probe, then a check that fails
  ASSERT_TRUE(clock_.wait_for_sleeps(4));  // the probe's and the check's limits, the next wake
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"error","error":"unsupported_platform"})");
  EXPECT_EQ(read_setting("latest_etag"), "NULL");

  clock_.advance(clock_.sleeps()[3]);  // the same release is asked for again, and found
  ASSERT_TRUE(events_->wait_for_count(kNoticeEvent, 1));
  ASSERT_TRUE(clock_.wait_for_sleeps(7));
  EXPECT_EQ(read_setting("latest_etag"), "'\"m2\"'");

  clock_.advance(clock_.sleeps()[6]);  // now the tag spares the manifest; the banner stays
  ASSERT_TRUE(clock_.wait_for_sleeps(9));
  EXPECT_EQ(json::to_text(status()["state"]),
            R"({"kind":"available","version":"0.1.45000","pub_date":"2026-03-01T12:00:00.000Z"})");
  const auto probes = requests_to(manifest_path());
  ASSERT_EQ(probes.size(), 3U);
  EXPECT_FALSE(probes[1].header("If-None-Match").has_value());
  EXPECT_EQ(probes[2].header("If-None-Match"), "\"m2\"");
  EXPECT_EQ(requests_to(endpoint()).size(), 2U);
}

TEST_F(SchedulerTest, OnlyTheOwnerOfBusyGivesItBack) {
  // The wake's check resumes a paused download, giving `busy` up before the download; a manual
  // check takes it meanwhile and must still hold it once the wake has ended.
  const std::string package(4096, 'p');
  const std::string package_path = "/u/Quorvane_0.1.45000_x64-setup.exe";
  cloud_.on("GET", manifest_path()).reply(200, manifest(kNew));
  cloud_.on("GET", package_path).reply(200, package).stall_after(1000, 1'500);
  qv::testing::LongPollEndpoint held_check = cloud_.long_poll(endpoint(), 10'000);
  start();
  const updates_core::ReleaseInfo paused = release(kNew, package_path, package);
  run(service_->cell->update([](updates_core::UpdateSettings& s) { s.confirmed_version = kNew; }));
  service_->with_state([&](LiveUpdateState& s) {
    s.pending_release = paused;
    s.phase = updates_core::UpdatePhase::progress(updates_core::PhaseKind::DownloadPaused, kNew, 0, 4096);
  });
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  qv::log::ScopedCapture logs;
  clock_.advance(kFirstDelay);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return kind_is(s, "downloading") && s["state"]["received"] == 1000;
  }));
  EXPECT_TRUE(kind_is(run(updates_check_now(*service_)).value(), "checking"));  // it got `busy`
  ASSERT_TRUE(cloud_.wait_for_requests(3));  // the probe, the package, the held check
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "downloaded"); }));
  // Sleeps: the first wake, the probe's limit, the manual check's limit, the next wake.
  ASSERT_TRUE(clock_.wait_for_sleeps(4));
  const auto all = clock_.sleeps();
  EXPECT_GE(*std::max_element(all.begin(), all.end()), kInterval);
  EXPECT_TRUE(service_->busy());
  EXPECT_EQ(logs.count("update.resume_scheduled"), 1U);
  EXPECT_EQ(logs.count("update.download_resumed"), 1U);
  EXPECT_EQ(read_setting("latest_etag"), "NULL");  // no check answered the probe's version

  held_check.push(R"({"type":"ping"})");  // the manual check gets an answer that is no release
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "error"); }));
  EXPECT_EQ(requests_to(endpoint()).size(), 1U);
}

}  // namespace
}  // namespace qv::app::updates
