// Tests of release checks, notices, postponement and the start-up, through the service as the
// agent builds it, with the release endpoint on a fake cloud.
#include "updates/services/check_flow.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "updates/commands/updates_commands.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/notice_flow.hpp"
#include "updates/services/shell_backend.hpp"

namespace qv::app::updates {
namespace check_flow_test {
namespace {

using testing::UpdatesFixture;
using updates_core::AutoUpdateFlag;

// Runs the service as the start-up builds it against a fake cloud, a test clock and a real
// settings table. A check is started either through the command, which answers at once and
// finishes in the background, or by calling the check coroutine with a busy token and waiting for
// its end. Tests of the first kind must wait for an event before looking at the outcome; tests of
// the second kind can read the status directly. Calling start again within a test stands for the
// next run of the agent, with the stored settings carried over.
constexpr const char* kNew = "0.1.45000";
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";

bool kind_is(const json::OrderedValue& state, std::string_view kind) { return state["state"]["kind"] == kind; }

// Adds shortcuts for the release endpoint, the commands and the recorded requests. The endpoint
// path contains 0.1.44153, so tests that set an answer through it rely on the service being
// started with that version.
class CheckFlowTest : public ::testing::Test, public UpdatesFixture {
 protected:
  [[nodiscard]] std::string endpoint() const { return release_endpoint_path("0.1.44153"); }
  // Signs and serves the same bytes, so a download of this release passes verification.
  void offer(const std::string& package) {
    cloud_.on("GET", endpoint()).reply(200, release_document(kNew, kPackagePath, sign(package, kNew)));
    cloud_.on("GET", kPackagePath).reply(200, package);
  }
  // Returns the state at the moment the command answers, not the result of the check. A failed
  // command is recorded as a test failure and yields an empty value, so the caller can go on.
  json::OrderedValue check_now_answer() {
    auto answer = run(updates_check_now(*service_));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(json::OrderedValue{});
  }
  json::OrderedValue status() { return run(updates_status(*service_)).value_or(json::OrderedValue{}); }
  // The requests of the checks and downloads (the policy poll asks too).
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> update_requests() const {
    std::vector<qv::testing::RecordedRequest> out;
    for (auto& request : cloud_.requests()) {
      if (request.target != "/v1/agent/update-policy") out.push_back(request);
    }
    return out;
  }

  // Its length, 4096, turns up again in the progress states and in the recorded install call.
  std::string package_ = std::string(4096, 'p');
};

// Follows one release through notice, postponement, restart, automatic check and manual check,
// because each step depends on what the one before it stored.
TEST_F(CheckFlowTest, ManualCheckAnnouncesThePostponementAndTheChoiceHoldAcrossARestart) {
  start();
  offer(package_);
  EXPECT_TRUE(kind_is(check_now_answer(), "checking"));
  // The command has already answered "checking"; the notice is the sign that the background check
  // has got to its result.
  ASSERT_TRUE(events_->wait_for_count(kNoticeEvent, 1));

  const auto requests = update_requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].target, "/v1/agent/releases/linux/x86_64/0.1.44153");
  EXPECT_EQ(requests[0].header("User-Agent"), "Quorvane-Agent/0.1.44153");
  EXPECT_EQ(events_->of(kNoticeEvent),
            (std::vector<std::string>{R"({"version":"0.1.45000","pub_date":"2026-03-01T12:00:00.000Z"})"}));
  const json::OrderedValue available = status();
  EXPECT_EQ(available["banner_version"], kNew);
  EXPECT_EQ(available["last_check_at"], "2026-01-01T00:00:00.000Z");
  // The helper returns the column as an SQL literal, so text keeps its single quotes and an absent
  // value reads NULL.
  EXPECT_EQ(read_setting("notice_shown_version"), "'0.1.45000'");
  EXPECT_EQ(read_setting("confirmed_version"), "'0.1.45000'");
  EXPECT_EQ(read_setting("last_check_at"), "'2026-01-01T00:00:00.000Z'");
  // The backend must hold the release as well as the service, since it installs nothing but the
  // version its own check found.
  ASSERT_TRUE(std::dynamic_pointer_cast<ShellUpdaterBackend>(service_->backend)->release_check().pending_update());

  const auto postponed = run(updates_postpone(*service_));
  ASSERT_TRUE(postponed.has_value());
  // Postponing changes the state and stores the version but leaves the banner up.
  EXPECT_EQ(json::to_text((*postponed)["state"]), R"({"kind":"postponed","version":"0.1.45000"})");
  EXPECT_EQ((*postponed)["banner_version"], kNew);
  EXPECT_EQ(read_setting("postponed_version"), "'0.1.45000'");
  ASSERT_TRUE(run(updates_set_auto_check({false}, *service_)).has_value());

  start();  // the next start of the agent
  const json::OrderedValue restored = status();
  // The release comes back from the stored settings with its version but no publication date,
  // hence the null.
  EXPECT_EQ(json::to_text(restored["state"]), R"({"kind":"available","version":"0.1.45000","pub_date":null})");
  EXPECT_EQ(restored["banner_version"], kNew);
  EXPECT_EQ(restored["auto_check"], false);
  // The restart shows the banner again without repeating the notice.
  EXPECT_TRUE(events_->of(kNoticeEvent).empty());

  // An automatic check of the postponed version shows the banner only; a manual one announces it.
  BusyToken busy = *service_->try_take_busy();
  // The caller takes the busy token and moves it into the check, which gives it up at its end; the
  // busy test below depends on that.
  run(run_check(service_, updates_core::CheckOrigin::Auto, std::move(busy)));
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"postponed","version":"0.1.45000"})");
  EXPECT_TRUE(events_->of(kNoticeEvent).empty());
  EXPECT_FALSE(service_->busy());
  check_now_answer();
  ASSERT_TRUE(events_->wait_for_count(kNoticeEvent, 1));
  // A manual check overrides the postponement and removes it from the settings.
  EXPECT_EQ(read_setting("postponed_version"), "NULL");
}

TEST_F(CheckFlowTest, NothingNewerAndEachFailureReason) {
  // Automatic checks are off, so the checks in this test are the ones it makes itself.
  start({.auto_check = false});
  // Plants a banner for an older version to show that an answer of "nothing newer" takes it down.
  service_->with_state([](LiveUpdateState& s) { s.banner_version = "0.1.40000"; });
  cloud_.on("GET", endpoint()).reply(204);
  check_now_answer();
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "up_to_date"); }));
  EXPECT_EQ(status()["banner_version"], nullptr);
  EXPECT_EQ(read_setting("last_check_at"), "'2026-01-01T00:00:00.000Z'");

  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    const char* error;
  };
  // A missing document and a document without a linux entry both count as an unsupported platform.
  // Text that cannot be parsed and an unacceptable version count as server errors, and a signature
  // that cannot be decoded has a reason of its own.
  const Case cases[] = {
      {"no document", 404, "", "unsupported_platform"},
      {"no entry for linux", 200, R"({"version":"0.1.45000","platforms":{"windows-x86_64":{}}})", "unsupported_platform"},
      {"malformed", 200, "{", "server"},
      {"bad version", 200, R"({"version":"../x","platforms":{}})", "server"},
      {"undecodable signature", 200, release_document(kNew, kPackagePath, "%%%"), "signature"},
  };
  // Moves the clock on by a minute. Had a failed check stored its time, last_check_at would read
  // 00:01:00 instead of the 00:00:00 left by the successful check above.
  clock_.advance(60'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_.on("GET", endpoint()).reply(c.status, c.body);
    BusyToken busy = *service_->try_take_busy();
    // Awaiting the check to its end frees the busy flag, so the next round can take a token again.
    run(run_check(service_, updates_core::CheckOrigin::Auto, std::move(busy)));
    const json::OrderedValue state = status();
    EXPECT_EQ(json::to_text(state["state"]), std::string(R"({"kind":"error","error":")") + c.error + "\"}");
    EXPECT_EQ(state["last_check_at"], "2026-01-01T00:00:00.000Z");  // a failed check records no time
  }
}

// The limit runs on the test clock while the cloud's delay runs in real time, so the deadline
// arrives long before the answer.
TEST_F(CheckFlowTest, ACheckIsLimitedToThirtySecondsAndRunsOneAtATime) {
  start({.auto_check = false});
  qv::log::ScopedCapture logs;
  cloud_.on("GET", endpoint()).reply(204).delay_ms(3'000);
  EXPECT_TRUE(kind_is(check_now_answer(), "checking"));
  EXPECT_TRUE(kind_is(check_now_answer(), "checking"));  // the second finds the first running
  // The limit's timer must be waiting before the clock moves; an earlier advance would pass it by
  // and the check would not time out here.
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  // Waits for the request as well, so the count of one below covers a check that had really
  // reached the cloud.
  ASSERT_TRUE(cloud_.wait_for_requests(1));
  clock_.advance(30'000);
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "error"); }));
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"error","error":"network"})");
  // Two commands led to one request: the second command joined no new check to the first.
  EXPECT_EQ(update_requests().size(), 1U);
  ASSERT_EQ(logs.count("update.check_failed"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("update.check_failed")[0].text("error"), "Network");
  EXPECT_EQ(logs.sink().events_with_key("update.check_failed")[0].text("origin"), "Manual");
}

TEST_F(CheckFlowTest, WithAutoUpdateOnAManualCheckDownloadsVerifiesAndInstalls) {
  start({.flag = AutoUpdateFlag::On});
  offer(package_);
  check_now_answer();
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return kind_is(s, "installing"); }));
  // The state turns to "installing" before the installation has finished its work, so the test
  // waits for all three recorded calls.
  ASSERT_TRUE(installation_->log.wait_for(3));
  EXPECT_EQ(installation_->log.calls(),
            (std::vector<std::string>{"find", "install 0.1.45000 4096", "restart /opt/qv/next/bin"}));
  // Capture is stopped for the install and not started again, since the agent is being restarted.
  EXPECT_EQ(capture_->log.calls(), std::vector<std::string>{"stop"});
  // Looks through the states already published: the service is past the download by now, but its
  // final progress of 4096 out of 4096 must have been reported.
  EXPECT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) {
    return kind_is(s, "downloading") && s["state"]["received"] == 4096 && s["state"]["total"] == 4096;
  }));
  // With the flag on, the release goes straight to download and no notice asks the user.
  EXPECT_TRUE(events_->of(kNoticeEvent).empty());
  EXPECT_TRUE(installer_present(updates_folder(), kNew));
  EXPECT_EQ(read_setting("downloaded_version"), "'0.1.45000'");
  EXPECT_EQ(service_->with_state([](const LiveUpdateState& s) { return s.pending_release->version; }), kNew);
}

// A release found while a live is active is shown as available and held back; its notice comes
// after the live has ended.
TEST_F(CheckFlowTest, ReleasesFoundDuringALiveWaitForItsEnd) {
  start();
  live_.set(true);
  // Sets no answer for the package path, as this test expects no download.
  cloud_.on("GET", endpoint()).reply(200, release_document(kNew, kPackagePath, sign(package_, kNew)));
  BusyToken busy = *service_->try_take_busy();
  run(run_check(service_, updates_core::CheckOrigin::Auto, std::move(busy)));
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"available","version":"0.1.45000","pub_date":"2026-03-01T12:00:00.000Z"})");
  EXPECT_TRUE(events_->of(kNoticeEvent).empty());

  live_.set(false);  // the watcher takes the held release through the rules again: a new version
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return s["live_active"] == false; }));
  ASSERT_TRUE(events_->wait_for_count(kNoticeEvent, 1));
  // Once the held release has been dealt with it is removed, so the end of a later live does not
  // announce it again.
  EXPECT_FALSE(service_->with_state([](const LiveUpdateState& s) { return s.held_release.has_value(); }));
}

TEST_F(CheckFlowTest, AnAutomaticCheckResumesAPausedDownloadWithoutAsking) {
  start();
  offer(package_);
  // Fills the backend's own slot first. The state set by hand below is not enough, because the
  // backend refuses a version it has not found itself.
  ASSERT_TRUE(run(service_->backend->check()).has_value());  // the check that found the release
  const updates_core::ReleaseInfo pending = release(kNew, kPackagePath, package_);
  // Puts the service into a download paused at 100 of 4096 bytes, without running a real transfer.
  service_->with_state([&](LiveUpdateState& s) {
    s.pending_release = pending;
    s.phase = updates_core::UpdatePhase::progress(updates_core::PhaseKind::DownloadPaused, kNew, 100, 4096);
  });
  BusyToken busy = *service_->try_take_busy();
  run(run_check(service_, updates_core::CheckOrigin::Auto, std::move(busy)));
  EXPECT_EQ(json::to_text(status()["state"]), R"({"kind":"installing","version":"0.1.45000"})");
  // The first request is the backend check made above and the second is the package. The resumed
  // run therefore sent no release request of its own.
  ASSERT_EQ(update_requests().size(), 2U);
  EXPECT_EQ(update_requests()[1].target, kPackagePath);
}

// The first start stores 0.1.44000 as the last version run, and the second start, as 0.1.44153,
// sees the difference and reports an upgrade.
TEST_F(CheckFlowTest, TheStartRecordsAnUpgradeAndDeletesStaleFiles) {
  start({.version = "0.1.44000"});
  std::filesystem::create_directories(updates_folder());
  // With 0.1.44153 running, the older installer and the partial file of the running version go.
  // The newer 0.1.45000 stays, and so do the two names that carry no readable version.
  for (const char* name : {"Quorvane_0.1.44000_x64-setup.exe", "Quorvane_0.1.44153_x64-setup.exe.part",
                           "Quorvane_0.1.45000_x64-setup.exe", "Quorvane_beta_x64-setup.exe", "notes.txt"}) {
    std::ofstream(updates_folder() / name) << "x";
  }
  // Opened after the first start, so the counts below cover the later starts alone.
  qv::log::ScopedCapture logs;
  start({.version = "0.1.44153"});

  // Reading the status uses up the upgrade report, so the order of these two calls matters.
  EXPECT_EQ(status()["updated_version"], "0.1.44153");
  EXPECT_EQ(status()["updated_version"], nullptr);  // reported once
  ASSERT_EQ(logs.count("update.applied"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("update.applied")[0].text("from"), "0.1.44000");
  EXPECT_EQ(read_setting("last_run_version"), "'0.1.44153'");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(updates_folder())) {
    left.push_back(entry.path().filename().string());
  }
  // Directory order is not defined, so the names are sorted; capital Q comes before small n.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"Quorvane_0.1.45000_x64-setup.exe", "Quorvane_beta_x64-setup.exe",
                                            "notes.txt"}));
  // Two files were deleted under a single log event.
  EXPECT_EQ(logs.count("update.files_cleaned"), 1U);

  start({.version = "0.1.44153"});  // the same version again: no upgrade
  EXPECT_EQ(status()["updated_version"], nullptr);
  EXPECT_EQ(logs.count("update.applied"), 1U);
}

TEST_F(CheckFlowTest, PostponeWithoutAReleaseChangesNothing) {
  start();
  // Postponing with nothing to postpone must also publish no state, so the number of published
  // states is compared before and after.
  const std::size_t published = events_->of(kStateEvent).size();
  const auto answer = run(updates_postpone(*service_));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(kind_is(*answer, "idle"));
  EXPECT_EQ(read_setting("postponed_version"), "NULL");
  EXPECT_EQ(events_->of(kStateEvent).size(), published);
}

}  // namespace
}  // namespace check_flow_test
}  // namespace qv::app::updates
