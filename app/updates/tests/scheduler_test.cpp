// Tests of the scheduler on the virtual clock: its deadlines, the recent-signal shortcut, each
// answer of the manifest probe, the entity tag kept only after an answered check, and `busy`
// given back only by its owner. The scheduler's sleeps are told apart by their lengths (each
// later wake's jitter is known from the seed) and requests by their paths, so other tasks of the
// service may sleep and ask the cloud meanwhile.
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
#include "updates/services/release_check.hpp"
#include "updates/services/probe.hpp"

namespace qv::app::updates {
namespace scheduler_test {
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
  // The service's delays in the order they are drawn: the scheduler's, one for every deadline after
  // the first wake, and a scheduled fetch's.
  std::int64_t next_jitter(std::int64_t max_ms = kJitterMax) { return jitter_.next_delay_ms(max_ms); }
  // Advances to a wake and waits until the scheduler sleeps again, `next_ms` long.
  void wake_and_wait(std::int64_t advance_ms, std::int64_t next_ms) {
    clock_.advance(advance_ms);
    ASSERT_TRUE(clock_.wait_for_sleep_of(next_ms));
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
  ASSERT_TRUE(clock_.wait_for_sleep_of(kFirstDelay));
  EXPECT_TRUE(requests_to(manifest_path()).empty());
  const std::int64_t second = kInterval + next_jitter();
  ASSERT_NO_FATAL_FAILURE(wake_and_wait(kFirstDelay, second));
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"up_to_date"})");
  EXPECT_EQ(status()["last_check_at"], "2026-01-01T00:00:30.000Z");
  EXPECT_EQ(read_setting("latest_etag"), "'\"m1\"'");

  ASSERT_NO_FATAL_FAILURE(wake_and_wait(second, kInterval + next_jitter()));
  const auto probes = requests_to(manifest_path());
  ASSERT_EQ(probes.size(), 2U);
  EXPECT_FALSE(probes[0].header("If-None-Match").has_value());
  EXPECT_EQ(probes[1].header("If-None-Match"), "\"m1\"");
  EXPECT_EQ(status()["last_check_at"], now_text());  // a 304 counts as a check that found nothing new
  EXPECT_TRUE(requests_to(endpoint()).empty());
}

TEST_F(SchedulerTest, SwitchingAutomaticChecksNeverBringsAWakeForward) {
  cloud_.on("GET", manifest_path()).reply(304);
  start();
  clock_.advance(10'000);
  ASSERT_TRUE(run(updates_set_auto_check({false}, *service_)).has_value());
  ASSERT_TRUE(run(updates_set_auto_check({true}, *service_)).has_value());
  ASSERT_TRUE(clock_.wait_for_sleep_of(kFirstDelay - 10'000));  // still 30 s after the start
  EXPECT_TRUE(requests_to(manifest_path()).empty());
}

TEST_F(SchedulerTest, OffAtTheStartAndOnTwoMinutesLaterWakesAtOnce) {
  cloud_.on("GET", manifest_path()).reply(304);
  start({.auto_check = false});
  clock_.advance(120'000);
  EXPECT_TRUE(requests_to(manifest_path()).empty());  // parked, not sleeping
  ASSERT_TRUE(run(updates_set_auto_check({true}, *service_)).has_value());
  ASSERT_TRUE(events_->wait_for_state(
      [](const json::OrderedValue& s) { return s["last_check_at"] == "2026-01-01T00:02:00.000Z"; }));
  EXPECT_EQ(requests_to(manifest_path()).size(), 1U);
}

TEST_F(SchedulerTest, AWakeThatFindsACheckRunningIsSkippedAndCountsAsARun) {
  start();
  const std::optional<BusyToken> manual = service_->try_take_busy();
  ASSERT_TRUE(manual.has_value());
  ASSERT_NO_FATAL_FAILURE(wake_and_wait(kFirstDelay, kInterval + next_jitter()));
  EXPECT_TRUE(requests_to(manifest_path()).empty());
  EXPECT_TRUE(service_->busy());  // still the manual check's
}

TEST_F(SchedulerTest, ARecentSignalWithANewerVersionSchedulesAFetchWithoutProbing) {
  start();
  service_->with_state([&](LiveUpdateState& s) { s.last_server_signal = ServerSignal{kNewVersion, clock_.mono_ms()}; });
  const std::int64_t fetch_delay = next_jitter(600'000);
  qv::log::ScopedCapture logs;
  ASSERT_NO_FATAL_FAILURE(wake_and_wait(kFirstDelay, kInterval + next_jitter()));
  ASSERT_TRUE(clock_.wait_for_sleep_of(fetch_delay));
  EXPECT_EQ(logs.count("update.fetch_scheduled"), 1U);
  EXPECT_TRUE(service_->with_state([](const LiveUpdateState& s) { return s.pending_fetch.has_value(); }));
  EXPECT_FALSE(service_->busy());
  EXPECT_TRUE(requests_to(manifest_path()).empty());
}

TEST_F(SchedulerTest, ARecentSignalWithoutAVersionRecordsACheckWithoutAnyRequest) {
  start();
  service_->with_state(
      [&](LiveUpdateState& s) { s.last_server_signal = ServerSignal{std::nullopt, clock_.mono_ms()}; });
  clock_.advance(3'600'000);  // an hour on: past the first wake, within the interval
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return kind_is(s, "up_to_date") && s["last_check_at"] == "2026-01-01T01:00:00.000Z";
  }));
  EXPECT_TRUE(requests_to(manifest_path()).empty());
  EXPECT_TRUE(requests_to(endpoint()).empty());
  EXPECT_FALSE(service_->busy());
}

TEST_F(SchedulerTest, EachProbeAnswerOverSuccessiveWakes) {
  struct Case {
    const char* name;
    std::function<void(qv::testing::Route&)> script;
    std::function<void(updates_core::UpdateSettings&)> settings;
    const char* phase;    // the state's phase after the wake, as JSON
    bool check_recorded;  // last_check_at becomes the wake's time
    const char* warning;  // the scheduler's "update.probe_failed" {error}, if any
    bool slow;            // the probe is abandoned after 30 s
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
  std::int64_t wait = kFirstDelay;
  std::size_t probes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto route = cloud_.on("GET", manifest_path());
    c.script(route);
    run(service_->cell->update(c.settings));
    const auto before = status()["last_check_at"];
    qv::log::ScopedCapture logs;
    const std::int64_t next = kInterval + next_jitter() - (c.slow ? 30'000 : 0);
    clock_.advance(wait);
    ASSERT_TRUE(wait_for_requests_to(manifest_path(), ++probes));
    if (c.slow) clock_.advance(30'000);  // the probe's limit
    ASSERT_TRUE(clock_.wait_for_sleep_of(next));
    wait = next;
    const json::OrderedValue state = status();
    EXPECT_EQ(json::to_text(state["state"]), c.phase);
    EXPECT_EQ(state["last_check_at"], c.check_recorded ? json::OrderedValue(now_text()) : before);
    std::vector<std::string> warnings;
    for (const auto& event : logs.sink().events_with_key("update.probe_failed")) {
      if (event.level == qv::log::Level::Warn) warnings.push_back(event.text("error"));
    }
    EXPECT_EQ(warnings, c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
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

  const std::int64_t second = kInterval + next_jitter();
  ASSERT_NO_FATAL_FAILURE(wake_and_wait(kFirstDelay, second));  // probe, then a check that fails
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"error","error":"unsupported_platform"})");
  EXPECT_EQ(read_setting("latest_etag"), "NULL");

  const std::int64_t third = kInterval + next_jitter();
  ASSERT_NO_FATAL_FAILURE(wake_and_wait(second, third));  // the same release is asked for again, and found
  EXPECT_EQ(events_->of(kNoticeEvent).size(), 1U);
  EXPECT_EQ(read_setting("latest_etag"), "'\"m2\"'");

  ASSERT_NO_FATAL_FAILURE(wake_and_wait(third, kInterval + next_jitter()));  // the tag spares the manifest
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
  qv::log::ScopedCapture logs;
  clock_.advance(kFirstDelay);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return kind_is(s, "downloading") && s["state"]["received"] == 1000;
  }));
  EXPECT_TRUE(kind_is(run(updates_check_now(*service_)).value(), "checking"));  // it got `busy`
  ASSERT_TRUE(wait_for_requests_to(endpoint(), 1));  // the manual check, held
  ASSERT_TRUE(clock_.wait_for_sleep_of(kInterval + next_jitter()));  // the wake has ended
  EXPECT_TRUE(service_->busy());
  // The resumed download went on to the install, which no check of this run stands behind.
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"error","error":"server"})");
  EXPECT_EQ(logs.count("update.resume_scheduled"), 1U);
  EXPECT_EQ(logs.count("update.download_resumed"), 1U);
  EXPECT_EQ(read_setting("latest_etag"), "NULL");  // no check answered the probe's version

  held_check.push(R"({"type":"ping"})");  // the manual check gets an answer that is no release
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "error"); }));
  EXPECT_EQ(requests_to(endpoint()).size(), 1U);
}

}  // namespace
}  // namespace scheduler_test
}  // namespace qv::app::updates
