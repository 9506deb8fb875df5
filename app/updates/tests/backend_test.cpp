// Tests of the agent's backend: the release endpoint on a fake cloud, fakes of live capture and of
// the agent's installation.
#include "updates/services/shell_backend.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qv::app::updates {
namespace backend_test {
namespace {

using testing::UpdatesFixture;
using updates_core::SelfUpdateError;
using updates_core::UpdateFailure;

// Drives the real updater backend with a real release check, while the cloud, live capture and the
// installation are fakes. A test first sets the release document the cloud will answer with, then
// runs a check, then tries an install. What the last successful find left in the backend decides
// whether that install goes ahead. Results are read from the returned failure, from the captured
// log events and from the ordered call lists the fakes keep.
constexpr const char* kNew = "0.1.45000";
constexpr const char* kPackagePath = "/u/Quorvane_0.1.45000_x64-setup.exe";

class BackendTest : public ::testing::Test, public UpdatesFixture {
 protected:
  // The version 0.1.44153 appears in the endpoint path, in the check and in the backend's parts.
  // The path must stay the same as the one used by offer, or the check would ask for a route that
  // has no answer.
  void SetUp() override {
    auto pool = http::HandlePool::create({"Quorvane-Agent/0.1.44153", http::PoolTimeouts{5'000, 30'000}});
    ASSERT_TRUE(pool.has_value());
    auto check = std::make_shared<ReleaseEndpointCheck>(runtime_, std::shared_ptr<http::HandlePool>(std::move(*pool)),
                                                        cloud_.base_url() + release_endpoint_path("0.1.44153"),
                                                        updates_core::Version{0, 1, 44153});
    backend_ = std::make_unique<ShellUpdaterBackend>(
        runtime_, ShellBackendParts{std::move(check), capture_, installation_, "0.1.44153"});
  }
  // Sets the cloud's answer and nothing more; the backend learns of the release when a check runs.
  void offer(const std::string& version) {
    cloud_.on("GET", release_endpoint_path("0.1.44153"))
        .reply(200, release_document(version, kPackagePath, sign("package", version)));
  }
  // The package is the seven bytes of the word "package", which is where the 7 in the recorded
  // install call comes from.
  std::expected<void, UpdateFailure> install(const std::string& version) {
    return run(backend_->install("package", version));
  }

  std::unique_ptr<ShellUpdaterBackend> backend_;
};

TEST_F(BackendTest, InstallsOnlyTheReleaseTheLastCheckFound) {
  // With no release found yet the install fails with Server, and without the refusal event that a
  // version mismatch logs.
  EXPECT_EQ(install(kNew), std::unexpected(UpdateFailure::Server));  // no check yet
  EXPECT_TRUE(logs_->with_key("update.install_refused").empty());

  offer(kNew);
  ASSERT_TRUE(run(backend_->check()).has_value());
  // The check found 0.1.45000, so 0.1.45001 is refused and the log names the version that was
  // checked.
  EXPECT_EQ(install("0.1.45001"), std::unexpected(UpdateFailure::Server));
  ASSERT_EQ(logs_->count("update.install_refused"), 1U);
  EXPECT_EQ(logs_->with_key("update.install_refused")[0].text("checked"), kNew);
  // The single "find" comes from the check, which shows that the refused install never reached the
  // installation.
  EXPECT_EQ(installation_->log.calls(), std::vector<std::string>{"find"});

  EXPECT_TRUE(install(kNew).has_value());
  // The list accumulates over the test: the check's find, then the install with version and byte
  // count, then a restart from the path the installation returned.
  EXPECT_EQ(installation_->log.calls(),
            (std::vector<std::string>{"find", "install 0.1.45000 7", "restart /opt/qv/next/bin"}));
  const auto installing = logs_->with_key("update.installing");
  ASSERT_EQ(installing.size(), 1U);
  EXPECT_EQ(installing[0].text("from"), "0.1.44153");
  EXPECT_EQ(installing[0].text("to"), kNew);

  // A 204 answer does not clear the release found earlier, so the same version can still be
  // installed.
  cloud_.on("GET", release_endpoint_path("0.1.44153")).reply(204);  // nothing newer: the slot stays
  ASSERT_TRUE(run(backend_->check()).has_value());
  EXPECT_TRUE(install(kNew).has_value());
}

// Each kind of installation error maps to one failure reason and one log event, and the event
// carries the error's own description.
TEST_F(BackendTest, FailuresOfTheInstallationAndTheirLogs) {
  struct Case {
    const char* name;
    SelfUpdateError failure;
    UpdateFailure reason;
    const char* log;
  };
  const Case cases[] = {
      {"cannot replace itself", {SelfUpdateError::Kind::Unsupported, "prefijo sin escritura"},
       UpdateFailure::UnsupportedPlatform, "update.unsupported_platform"},
      {"a write fails", {SelfUpdateError::Kind::Io, "disco lleno"}, UpdateFailure::Network, "update.plugin_error"},
      {"a refused package", {SelfUpdateError::Kind::Package, "entrada con .."}, UpdateFailure::Server,
       "update.plugin_error"},
  };
  // One check is enough for all three cases, because a failed install leaves the found release in
  // place.
  offer(kNew);
  ASSERT_TRUE(run(backend_->check()).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installation_->installed = std::unexpected(c.failure);
    // Two cases log the same event, so the test compares with the count taken before: the write
    // failure brings it from 0 to 1, the refused package from 1 to 2.
    const std::size_t logged = logs_->count(c.log);
    EXPECT_EQ(install(kNew), std::unexpected(c.reason));
    ASSERT_EQ(logs_->count(c.log), logged + 1);
    EXPECT_EQ(logs_->with_key(c.log).back().text("error"), c.failure.description);
  }
  // The restart and the "installing" event belong to a successful install, so three failures leave
  // both at zero.
  EXPECT_EQ(installation_->log.count("restart /opt/qv/next/bin"), 0U);
  EXPECT_EQ(logs_->count("update.installing"), 0U);
}

// The check asks the installation before the cloud. A valid release is on offer, yet the check
// ends with the installation's error and no request is sent.
TEST_F(BackendTest, AnInstallationThatCannotBeReplacedAnswersTheCheckItself) {
  installation_->found = std::unexpected(SelfUpdateError{SelfUpdateError::Kind::Unsupported, "no es una instalación"});
  offer(kNew);
  EXPECT_EQ(run(backend_->check()), std::unexpected(UpdateFailure::UnsupportedPlatform));
  EXPECT_EQ(logs_->with_key("update.unsupported_platform")[0].text("error"), "no es una instalación");
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(BackendTest, CaptureStopsAndStartsThroughItsPort) {
  // Gives the fake a running capture, so that the first stop has a request to hand back for the
  // later resume.
  capture_->running = capture::StartCaptureRequest{capture::CaptureMode::Own, std::nullopt};
  const StoppedCapture stopped = run(backend_->stop_capture());
  ASSERT_TRUE(stopped.has_value());
  // Nothing is running any more, so the second stop returns no request, although it still reaches
  // the port, as the call list below shows.
  EXPECT_EQ(run(backend_->stop_capture()), std::nullopt);
  run(backend_->resume_capture(*stopped));
  EXPECT_EQ(capture_->log.calls(), (std::vector<std::string>{"stop", "stop", "start own"}));
}

}  // namespace
}  // namespace backend_test
}  // namespace qv::app::updates
