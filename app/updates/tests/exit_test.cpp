// Tests of the install at quit and of the hidden start after it, over a fake backend.
#include "updates/services/exit.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qv::app::updates {
namespace exit_test {
namespace {

using testing::UpdatesFixture;
using updates_core::AutoUpdateFlag;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;
using updates_core::UpdatePhase;

constexpr const char* kNew = "0.1.45000";
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";

class ExitTest : public ::testing::Test, public UpdatesFixture {
 protected:
  // Quits and answers what the exit task asked the shell for.
  std::vector<std::string> quit() {
    testing::CallLog exits;
    run(run_exit_task(service_, [&](int code) { exits.add("exit " + std::to_string(code)); }));
    return exits.calls();
  }
  ReleaseInfo downloaded() {
    ReleaseInfo r = release(kNew, kPackagePath, package_);
    place_installer(r, package_);
    service_->with_state([&](LiveUpdateState& s) {
      s.pending_release = r;
      s.phase = UpdatePhase::with_version(PhaseKind::Downloaded, kNew);
    });
    return r;
  }

  std::string package_ = std::string(512, 'e');
};

TEST_F(ExitTest, AnUpdateWaitingAtQuitInstallsOnlyWithTheFlagOn) {
  struct Case {
    const char* name;
    AutoUpdateFlag flag;
    std::function<void(ExitTest&)> arrange;
    bool installs;
  };
  const auto phase = [](UpdatePhase p) { return [p](ExitTest& t) { t.service_->with_state([&](LiveUpdateState& s) { s.phase = p; }); }; };
  const Case cases[] = {
      {"downloaded, flag on", AutoUpdateFlag::On, [](ExitTest&) {}, true},
      {"flag off", AutoUpdateFlag::Off, [](ExitTest&) {}, false},
      {"flag unavailable", AutoUpdateFlag::Unavailable, [](ExitTest&) {}, false},
      {"the pending release is another", AutoUpdateFlag::On,
       [](ExitTest& t) { t.service_->with_state([](LiveUpdateState& s) { s.pending_release->version = "0.1.45001"; }); },
       false},
      {"no pending release", AutoUpdateFlag::On,
       [](ExitTest& t) { t.service_->with_state([](LiveUpdateState& s) { s.pending_release.reset(); }); }, false},
      {"available", AutoUpdateFlag::On, phase(UpdatePhase::available(kNew, std::nullopt)), false},
      {"downloading", AutoUpdateFlag::On, phase(UpdatePhase::progress(PhaseKind::Downloading, kNew, 10, 512)), false},
      {"download paused", AutoUpdateFlag::On, phase(UpdatePhase::progress(PhaseKind::DownloadPaused, kNew, 10, 512)),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_on_fakes({.flag = c.flag});
    downloaded();
    c.arrange(*this);
    const std::vector<std::string> asked = quit();
    EXPECT_EQ(backend_->log.count("install 0.1.45000"), c.installs ? 1U : 0U);
    // An install that went through restarts the agent; otherwise the agent exits with code 0.
    EXPECT_EQ(asked, c.installs ? std::vector<std::string>{} : std::vector<std::string>{"exit 0"});
    EXPECT_EQ(read_setting("relaunch_minimized"), c.installs ? "1" : "0");
    EXPECT_TRUE(cloud_.requests().empty());  // nothing is downloaded at quit
    if (c.installs) {
      EXPECT_TRUE(run(take_relaunch_minimized(*service_)));  // the next start comes up hidden, once
      EXPECT_EQ(read_setting("relaunch_minimized"), "0");
      EXPECT_FALSE(run(take_relaunch_minimized(*service_)));
    }
  }
}

TEST_F(ExitTest, AFailedInstallAtQuitClearsTheMarkAndExits) {
  start_on_fakes({.flag = AutoUpdateFlag::On});
  downloaded();
  backend_->set_install(std::unexpected(UpdateFailure::Server));
  EXPECT_EQ(quit(), std::vector<std::string>{"exit 0"});
  EXPECT_EQ(backend_->log.count("install 0.1.45000"), 1U);
  EXPECT_EQ(read_setting("relaunch_minimized"), "0");
  EXPECT_FALSE(run(take_relaunch_minimized(*service_)));
}

TEST_F(ExitTest, AFlagThatDoesNotAnswerWithinFiveSecondsCountsAsOff) {
  start_on_fakes({.flags = std::make_shared<testing::SilentFlag>()});
  downloaded();
  testing::CallLog exits;
  runtime_.spawn(run_exit_task(service_, [&](int code) { exits.add("exit " + std::to_string(code)); }), "quit");
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  EXPECT_EQ(clock_.sleeps().back(), 5'000);
  clock_.advance(5'000);
  ASSERT_TRUE(exits.wait_for(1));
  EXPECT_EQ(exits.calls(), std::vector<std::string>{"exit 0"});
  EXPECT_EQ(logs_->count("update.exit_flag_timeout"), 1U);
  EXPECT_TRUE(backend_->log.calls().empty());
}

}  // namespace
}  // namespace exit_test
}  // namespace qv::app::updates
