// Tests of the release signals: what each source records and decides, the one scheduled fetch
// and its random delay on the virtual clock, its cancellation by a manual check, and the resume
// of a confirmed version.
#include "updates/services/signals.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/updates_core/jitter.hpp"
#include "updates/commands/updates_commands.hpp"
#include "updates/services/release_check.hpp"

namespace qv::app::updates {
namespace signals_test {
namespace {

using testing::UpdatesFixture;
using updates_core::ServerSignal;
using updates_core::SignalSource;
using updates_core::Version;

constexpr const char* kNew = "0.1.45000";
constexpr Version kNewVersion{0, 1, 45000};
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";

bool kind_is(const json::OrderedValue& state, std::string_view kind) { return state["state"]["kind"] == kind; }

// Automatic checks stay off, so only the signals move with the clock.
class SignalsTest : public ::testing::Test, public UpdatesFixture {
 protected:
  void SetUp() override { start({.auto_check = false}); }
  [[nodiscard]] std::string endpoint() const { return release_endpoint_path("0.1.44153"); }
  void signal(std::optional<std::string> version, SignalSource source) {
    run(handle_signal(service_, std::move(version), source));
  }
  [[nodiscard]] std::size_t endpoint_requests() const { return requests_to(endpoint()).size(); }
  [[nodiscard]] bool fetch_pending() {
    return service_->with_state([](const LiveUpdateState& s) { return s.pending_fetch.has_value(); });
  }
  [[nodiscard]] std::optional<ServerSignal> last_signal() {
    return service_->with_state([](const LiveUpdateState& s) { return s.last_server_signal; });
  }
  // The delay of the one fetch scheduled so far, as logged.
  [[nodiscard]] static std::int64_t logged_delay(qv::log::ScopedCapture& logs) {
    const auto scheduled = logs.sink().events_with_key("update.fetch_scheduled");
    EXPECT_EQ(scheduled.size(), 1U);
    return scheduled.empty() ? -1 : std::get<std::int64_t>(scheduled[0].field("delay_ms").value());
  }
};

TEST_F(SignalsTest, WhatTheControlChannelsSignalsRecordAndSchedule) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
    SignalSource source;
    ServerSignal recorded;  // at mono 0
    bool fetch_scheduled;
  };
  const Case cases[] = {
      {"a push for the running version", "0.1.44153", SignalSource::Push, ServerSignal{Version{0, 1, 44153}, 0}, false},
      {"a hello without a version", std::nullopt, SignalSource::Hello, ServerSignal{std::nullopt, 0}, false},
      {"an ack whose version does not parse", "v0.1.45000", SignalSource::SummaryAck, ServerSignal{std::nullopt, 0},
       false},
      {"a push for an older version", "0.1.40000", SignalSource::Push, ServerSignal{Version{0, 1, 40000}, 0}, false},
      {"a push for a newer version", kNew, SignalSource::Push, ServerSignal{kNewVersion, 0}, true},
      {"an ack for a newer version", kNew, SignalSource::SummaryAck, ServerSignal{kNewVersion, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->with_state([](LiveUpdateState& s) {
      if (s.pending_fetch) std::exchange(s.pending_fetch, std::nullopt)->task.abort();
    });
    qv::log::ScopedCapture logs;
    signal(c.version, c.source);
    EXPECT_EQ(last_signal(), c.recorded);
    EXPECT_EQ(fetch_pending(), c.fetch_scheduled);
    EXPECT_EQ(logs.count("update.fetch_scheduled"), c.fetch_scheduled ? 1U : 0U);
    EXPECT_EQ(logs.count("update.resume_scheduled"), 0U);
  }
  EXPECT_EQ(endpoint_requests(), 0U);
}

TEST_F(SignalsTest, TheProbeChecksInTheBackgroundAndAManualSignalRunsTheManualCheck) {
  for (const SignalSource source : {SignalSource::Probe, SignalSource::Manual}) {
    SCOPED_TRACE(updates_core::signal_source_name(source));
    start({.auto_check = false});
    cloud_.on("GET", endpoint()).reply(204);
    run(service_->cell->update([](updates_core::UpdateSettings& s) { s.postponed_version = "0.1.46000"; }));
    const std::size_t before = endpoint_requests();
    signal(kNew, source);
    ASSERT_TRUE(wait_for_requests_to(endpoint(), before + 1));
    ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
    EXPECT_EQ(last_signal(), std::nullopt);  // only the control channel's signals are remembered
    EXPECT_FALSE(fetch_pending());
    EXPECT_EQ(read_setting("postponed_version"), source == SignalSource::Manual ? "NULL" : "'0.1.46000'");
  }
}

TEST_F(SignalsTest, APushAndAHelloForOneVersionMakeOneFetchAfterItsDelay) {
  const std::string package(4096, 'p');
  cloud_.on("GET", endpoint()).reply(200, release_document(kNew, kPackagePath, sign(package, kNew)));
  const std::int64_t delay = updates_core::SplitMixJitter(testing::kJitterSeed).next_delay_ms(600'000);
  qv::log::ScopedCapture logs;
  sinks_->get()->on_release_signal({kNew, "2026-03-01T12:00:00Z", control_channel::ReleaseSignal::Source::Push});
  ASSERT_TRUE(clock_.wait_for_sleep_of(delay));
  signal(kNew, SignalSource::Hello);
  EXPECT_EQ(logged_delay(logs), delay);
  EXPECT_EQ(last_signal(), (ServerSignal{kNewVersion, 0}));

  if (delay > 0) clock_.advance(delay - 1);
  EXPECT_EQ(endpoint_requests(), 0U);
  clock_.advance(1);
  ASSERT_TRUE(events_->wait_for_count(kNoticeEvent, 1));
  EXPECT_EQ(endpoint_requests(), 1U);
  EXPECT_FALSE(fetch_pending());
}

TEST_F(SignalsTest, AManualCheckCancelsTheScheduledFetch) {
  cloud_.on("GET", endpoint()).reply(204);
  qv::log::ScopedCapture logs;
  signal(kNew, SignalSource::Push);
  ASSERT_TRUE(fetch_pending());
  {
    const std::optional<BusyToken> running = service_->try_take_busy();  // a check already runs
    EXPECT_TRUE(kind_is(run(updates_check_now(*service_)).value(), "idle"));
    EXPECT_FALSE(fetch_pending());
  }

  // A later signal schedules anew; once every delay has passed, only that fetch has checked.
  signal(kNew, SignalSource::Hello);
  ASSERT_TRUE(fetch_pending());
  EXPECT_EQ(logs.count("update.fetch_scheduled"), 2U);
  clock_.advance(600'000);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
  EXPECT_FALSE(fetch_pending());
  EXPECT_EQ(endpoint_requests(), 1U);
}

TEST_F(SignalsTest, AConfirmedVersionIsResumedOnce) {
  const std::string package(4096, 'p');
  cloud_.on("GET", endpoint()).reply(204);
  cloud_.on("GET", kPackagePath).reply(200, package);
  run(service_->cell->update([](updates_core::UpdateSettings& s) { s.confirmed_version = kNew; }));
  qv::log::ScopedCapture logs;

  signal(kNew, SignalSource::Push);  // idle, no banner: resumed once
  ASSERT_EQ(logs.count("update.resume_scheduled"), 1U);
  const auto resumed = logs.sink().events_with_key("update.resume_scheduled")[0];
  EXPECT_EQ(resumed.text("version"), "Some(Version { major: 0, minor: 1, patch: 45000 })");
  EXPECT_EQ(resumed.text("source"), "Push");
  clock_.advance(600'000);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
  EXPECT_EQ(endpoint_requests(), 1U);
  EXPECT_FALSE(fetch_pending());
  signal(kNew, SignalSource::Hello);  // resumed before: nothing
  EXPECT_FALSE(fetch_pending());
  EXPECT_EQ(logs.count("update.resume_scheduled"), 1U);

}

TEST_F(SignalsTest, ASignalForTheVersionOfAPausedDownloadResumesIt) {
  const std::string package(4096, 'p');
  cloud_.on("GET", kPackagePath).reply(200, package);
  run(service_->cell->update([](updates_core::UpdateSettings& s) { s.confirmed_version = kNew; }));
  const updates_core::ReleaseInfo paused = release(kNew, kPackagePath, package);
  service_->with_state([&](LiveUpdateState& s) {
    s.pending_release = paused;
    s.phase = updates_core::UpdatePhase::progress(updates_core::PhaseKind::DownloadPaused, kNew, 0, 4096);
    s.resume_scheduled_version = kNewVersion;  // even after an earlier resume
  });
  qv::log::ScopedCapture logs;
  signal(kNew, SignalSource::SummaryAck);
  EXPECT_EQ(logs.count("update.resume_scheduled"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("update.resume_scheduled")[0].text("source"), "SummaryAck");
  ASSERT_TRUE(fetch_pending());
  clock_.advance(600'000);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "installing"); }));
  EXPECT_EQ(logs.count("update.download_resumed"), 1U);
  EXPECT_EQ(endpoint_requests(), 0U);  // resumed without asking the release endpoint
}

TEST_F(SignalsTest, AnAutomaticCheckGivesUpWhileAnotherHoldsBusy) {
  cloud_.on("GET", endpoint()).reply(204);
  const std::optional<BusyToken> other = service_->try_take_busy();
  run(run_auto_check(service_));
  EXPECT_EQ(endpoint_requests(), 0U);
  EXPECT_TRUE(service_->busy());
}

}  // namespace
}  // namespace signals_test
}  // namespace qv::app::updates
