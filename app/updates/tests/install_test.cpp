// Tests of the install flows over a fake backend: the install of a downloaded package, the live
// rules of a download's install, "install now", and one install at a time.
#include "updates/services/install.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fixture.hpp"
#include "updates/commands/updates_commands.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/exit.hpp"

namespace qv::app::updates {
namespace install_test {
namespace {

using testing::UpdatesFixture;
using updates_core::AutoUpdateFlag;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;

constexpr const char* kNew = "0.1.45000";
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";

class InstallTest : public ::testing::Test, public UpdatesFixture {
 protected:
  [[nodiscard]] std::string phase() { return json::to_text(updates_core::phase_json(snapshot_state(*service_).state)); }
  [[nodiscard]] ReleaseInfo ready_release() {
    ReleaseInfo r = release(kNew, kPackagePath, package_);
    place_installer(r, package_);
    return r;
  }

  std::string package_ = std::string(2048, 'q');
};

TEST_F(InstallTest, InstallingADownloadedPackage) {
  struct Case {
    const char* name;
    std::function<void(InstallTest&, ReleaseInfo&)> arrange;
    std::string phase;
    std::vector<std::string> backend;
  };
  const std::string installing = R"({"kind":"installing","version":"0.1.45000"})";
  const Case cases[] = {
      {"a verified package goes in after the capture stops", [](InstallTest&, ReleaseInfo&) {}, installing,
       {"stop", "install 0.1.45000"}},
      {"the installer is gone",
       [](InstallTest& t, ReleaseInfo& r) { std::filesystem::remove(*installer_path(t.updates_folder(), r.version)); },
       R"({"kind":"error","error":"server"})", {}},
      {"the installer was altered",
       [](InstallTest& t, ReleaseInfo& r) {
         std::ofstream(*installer_path(t.updates_folder(), r.version), std::ios::app) << "x";
       },
       R"({"kind":"error","error":"signature"})", {}},
      {"the backend cannot reach what it needs",
       [](InstallTest& t, ReleaseInfo&) { t.backend_->set_install(std::unexpected(UpdateFailure::Network)); },
       R"({"kind":"error","error":"network"})", {"stop", "install 0.1.45000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_on_fakes();
    service_->with_state([](LiveUpdateState& s) { s.banner_version = kNew; });
    ReleaseInfo r = ready_release();
    c.arrange(*this, r);
    run(install_downloaded(*service_, r));
    EXPECT_EQ(phase(), c.phase);
    EXPECT_EQ(backend_->log.calls(), c.backend);
  }
  EXPECT_EQ(read_setting("rejected_version"), "'0.1.45000'");  // the altered one
  const auto failed = logs_->with_key("update.install_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("error"), "Network");
  EXPECT_EQ(failed[0].text("version"), kNew);
}

TEST_F(InstallTest, AFailedInstallStartsAgainTheCaptureItStopped) {
  start_on_fakes();
  backend_->set_running(capture::StartCaptureRequest{capture::CaptureMode::Observer, "@creator"});
  backend_->set_install(std::unexpected(UpdateFailure::Server));
  run(install_downloaded(*service_, ready_release()));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"stop", "install 0.1.45000", "resume observer @creator"}));
  EXPECT_EQ(phase(), R"({"kind":"error","error":"server"})");
  ASSERT_EQ(logs_->count("update.capture_resumed"), 1U);
  EXPECT_EQ(logs_->with_key("update.capture_resumed")[0].text("mode"), "observer");

  start_on_fakes();  // an install that goes through leaves capture stopped for the restart
  backend_->set_running(capture::StartCaptureRequest{capture::CaptureMode::Own, std::nullopt});
  run(install_downloaded(*service_, ready_release()));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"stop", "install 0.1.45000"}));
}

TEST_F(InstallTest, DuringALiveOnlyTheUsersRequestMayInstallAndOnlyWithTheFlagOff) {
  struct Case {
    StartedBy by;
    AutoUpdateFlag flag;
    bool live;
    bool installs;
  };
  const Case cases[] = {
      {StartedBy::Agent, AutoUpdateFlag::Unavailable, true, false}, {StartedBy::Agent, AutoUpdateFlag::Off, true, false},
      {StartedBy::Agent, AutoUpdateFlag::On, true, false},          {StartedBy::User, AutoUpdateFlag::On, true, false},
      {StartedBy::User, AutoUpdateFlag::Off, true, true},           {StartedBy::User, AutoUpdateFlag::Unavailable, true, true},
      {StartedBy::Agent, AutoUpdateFlag::On, false, true},          {StartedBy::User, AutoUpdateFlag::Off, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.by == StartedBy::User ? "user" : "agent") + " flag " +
                 std::to_string(static_cast<int>(c.flag)) + (c.live ? " live" : ""));
    live_.set(c.live);
    start_on_fakes({.flag = c.flag});
    run(download_then_install(*service_, ready_release(), c.by));
    const bool held = service_->with_state([](const LiveUpdateState& s) { return s.held_release.has_value(); });
    EXPECT_EQ(backend_->log.count("install 0.1.45000"), c.installs ? 1U : 0U);
    EXPECT_EQ(held, !c.installs);
    if (!c.installs) {
      EXPECT_EQ(phase(), R"({"kind":"downloaded","version":"0.1.45000"})");
    }
  }
  live_.set(false);
}

TEST_F(InstallTest, InstallNowChecksFirstWithoutAPendingRelease) {
  start_on_fakes();
  backend_->hold_checks();
  install_now(service_);
  install_now(service_);  // the second finds the check running
  ASSERT_TRUE(backend_->log.wait_for(1));
  backend_->release_check();
  ASSERT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return s["state"]["kind"] == "up_to_date"; }));
  EXPECT_EQ(backend_->log.calls(), std::vector<std::string>{"check"});
  EXPECT_FALSE(service_->busy());

  cloud_.on("GET", kPackagePath).reply(200, package_);
  const ReleaseInfo found = release(kNew, kPackagePath, package_);
  backend_->set_check(std::optional(found));
  ASSERT_TRUE(run(updates_install_now(*service_)).has_value());
  ASSERT_TRUE(backend_->log.wait_for(4));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"check", "check", "stop", "install 0.1.45000"}));
  EXPECT_EQ(service_->with_state([](const LiveUpdateState& s) { return s.pending_release; }), found);
}

TEST_F(InstallTest, InstallNowTakesThePendingReleaseWithoutACheck) {
  start_on_fakes();
  const ReleaseInfo r = ready_release();
  service_->with_state([&](LiveUpdateState& s) { s.pending_release = r; });
  install_now(service_);
  ASSERT_TRUE(backend_->log.wait_for(2));
  EXPECT_EQ(backend_->log.calls(), (std::vector<std::string>{"stop", "install 0.1.45000"}));
  EXPECT_TRUE(cloud_.requests().empty());  // the installer was complete
  EXPECT_TRUE(events_->wait_for_state([](const json::OrderedValue& s) { return s["state"]["kind"] == "installing"; }));
}

// Install now, a second install now, then two quits while the first install runs: one install.
TEST_F(InstallTest, OneInstallAtATime) {
  start_on_fakes({.flag = AutoUpdateFlag::On});
  const ReleaseInfo r = ready_release();
  service_->with_state([&](LiveUpdateState& s) { s.pending_release = r; });
  backend_->set_install(std::unexpected(UpdateFailure::Server));
  backend_->hold_installs();
  install_now(service_);
  ASSERT_TRUE(backend_->log.wait_for(2));
  install_now(service_);
  ASSERT_TRUE(logs_->wait_for("update.install_waits"));
  testing::CallLog exits;
  for (int quit = 0; quit < 2; ++quit) {
    service_->runtime.spawn(run_exit_task(service_, [&](int code) { exits.add("exit " + std::to_string(code)); }),
                            "quit");
  }
  EXPECT_TRUE(exits.calls().empty());  // nobody exits while the install runs
  EXPECT_EQ(phase(), R"({"kind":"installing","version":"0.1.45000"})");
  backend_->release_install();
  ASSERT_TRUE(exits.wait_for(2));
  EXPECT_EQ(exits.calls(), (std::vector<std::string>{"exit 0", "exit 0"}));
  EXPECT_EQ(backend_->log.count("install 0.1.45000"), 1U);
  EXPECT_EQ(logs_->count("update.install_failed"), 1U);
}

}  // namespace
}  // namespace install_test
}  // namespace qv::app::updates
