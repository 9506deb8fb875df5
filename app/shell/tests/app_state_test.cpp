// Tests of building the application state, with the real store in a temporary folder.
#include "shell/app_state.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::shell {
namespace app_state_test {
namespace {

namespace fs = std::filesystem;

// Builds the application state over a temporary folder, then checks which store it opens and what
// its login, logout and restart hooks do. AppStateTest supplies the folders, the runtime and
// build(); AppStateHooksTest passes in gated ports and replaces the state's spawn, so that
// background tasks land on a loop the test steps by hand. Both fake ports append to one shared
// call list, whose contents the tests compare. A gated test shuts a gate, runs the loop until
// nothing can advance, checks what is missing, then opens the gate and runs again.
class NullSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

class AppStateTest : public ::testing::Test {
 protected:
  AppStateTest() {
    // The process id and the test name together keep tests that run in parallel processes out of
    // each other's folder.
    root_ = fs::temp_directory_path() / ("qv-app-state-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would hand this test an old
    // agent.db.
    fs::remove_all(root_);
    folders_ = folders_under(root_);
    // EXPECT is used because gtest's fatal ASSERT macros return from the function and cannot stand
    // in a constructor.
    EXPECT_TRUE(create_app_folders(folders_).has_value());
  }
  // Runs after the destructor and members of a derived fixture, so the hooks fixture has closed
  // its database before the folder goes.
  ~AppStateTest() override { fs::remove_all(root_); }

  // Nothing is built by the fixture itself, so a test can first plant its own agent.db in
  // data_dir. Both ports default to null, which is the case the last test of this file covers.
  std::expected<std::shared_ptr<AppState>, platform::PlatformError> build(
      std::shared_ptr<ControlPort> control = nullptr, std::shared_ptr<PreferencesSync> preferences = nullptr) {
    return make_app_state(AppStateInputs{runtime_, clock_, folders_, std::make_shared<NullSink>(), nullptr, nullptr,
                                         std::move(control), std::move(preferences), {}, "http://127.0.0.1:9",
                                         "0.1.44153"});
  }

  // Declared first and so destroyed last among the fixture's members; a state held in a test body
  // is released before it.
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  async::SystemClock clock_;
  fs::path root_;
  AppFolders folders_;
};

TEST_F(AppStateTest, OpensTheRealStoreAndWiresTheClient) {
  auto state = build();
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_FALSE((*state)->temporary_database);
  EXPECT_TRUE(fs::exists(folders_.data_dir / "agent.db"));
  // The part after the slash is the version string that build() passes in.
  EXPECT_EQ((*state)->api.user_agent(), "Quorvane-Agent/0.1.44153");
  EXPECT_TRUE((*state)->problems->snapshot().empty());
  EXPECT_FALSE((*state)->rules_unsaved->load());
  EXPECT_EQ((*state)->credential.service, "com.quorvane.agent");
  EXPECT_EQ((*state)->credential.account, "refresh-token");
}

TEST_F(AppStateTest, ANewerStoreIsLeftUntouchedAndTheRunSaysItsDataWillNotBeKept) {
  const fs::path path = folders_.data_dir / "agent.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The file is a valid SQLite database with a table of its own, so it opens at the SQLite level
  // and the refusal has to come from a later check.
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE keep (x); PRAGMA user_version = 11;", nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before the bytes are read, so that the snapshot holds the finished file and no
  // connection of the test is left on it.
  sqlite3_close(raw);
  const auto read_bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_bytes();

  // Has to exist before build(), since the failed open is logged while the state is being made.
  log::ScopedCapture logs;
  auto state = build();
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_TRUE((*state)->temporary_database);
  EXPECT_EQ(logs.count("db.open_failed"), 1u);
  const auto problems = (*state)->problems->snapshot();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, problems::ProblemKind::StorageError);
  ASSERT_TRUE(problems[0].detail.has_value());
  // Matches one fragment of the Spanish detail, so the rest of the sentence may be reworded
  // without breaking the test.
  EXPECT_NE(problems[0].detail->find("no se guardará"), std::string::npos) << *problems[0].detail;
  (*state)->db.close();
  // Compared after the close, so that a write made while closing would show up too.
  EXPECT_EQ(read_bytes(), before);
}

TEST_F(AppStateTest, AnUnopenableStoreFallsBackToATemporaryOne) {
  // A directory with the database's name cannot be opened as a file, which forces the failure
  // without touching permissions.
  fs::create_directories(folders_.data_dir / "agent.db");
  auto state = build();
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_TRUE((*state)->temporary_database);
  EXPECT_EQ((*state)->problems->snapshot().size(), 1u);
}

// A control channel whose start and stop, each while its gate is shut, wait until the test opens
// it; every call is noted when it ends, on the test's one thread.
class GatedControl final : public ControlPort {
 public:
  explicit GatedControl(std::vector<std::string>& calls) : calls_(calls) {}
  boost::asio::awaitable<void> start() override {
    // The flag is read once, on entry. Clearing it later does not release a call that already
    // waits; only a notify on the gate does.
    if (start_shut) co_await start_gate.wait();
    calls_.push_back("start_control");
  }
  boost::asio::awaitable<void> stop() override {
    if (stop_shut) co_await stop_gate.wait();
    calls_.push_back("stop_control");
  }

  bool start_shut = false;
  bool stop_shut = false;
  async::Notify start_gate;
  async::Notify stop_gate;

 private:
  std::vector<std::string>& calls_;
};

class NotingPreferences final : public PreferencesSync {
 public:
  // Keeps a reference to the fixture's list, so the list must outlive this object.
  explicit NotingPreferences(std::vector<std::string>& calls) : calls_(calls) {}
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_login() override {
    // Noted before the failure is decided, so a failing call still appears in the list.
    calls_.push_back("sync_preferences");
    if (fails) co_return std::unexpected(platform::PlatformError::storage("disco lleno"));
    co_return std::expected<void, platform::PlatformError>{};
  }
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_logout() override {
    calls_.push_back("reset_preferences");
    if (fails) co_return std::unexpected(platform::PlatformError::storage("disco lleno"));
    co_return std::expected<void, platform::PlatformError>{};
  }

  bool fails = false;

 private:
  std::vector<std::string>& calls_;
};

// The hooks on a single-threaded loop the test steps through: the state's background tasks are
// started on that loop too, so the test sees which of them still wait.
class AppStateHooksTest : public AppStateTest {
 protected:
  AppStateHooksTest() {
    // The ports are ready here because their member initialisers run before the constructor body.
    auto built = build(control, preferences);
    EXPECT_TRUE(built.has_value());
    // A failed build leaves state null, which is why each hooks test begins by asserting it.
    if (!built) return;
    state = *built;
    // Replaced before any hook runs. The name is recorded at once, while the task's body runs when
    // the test steps the loop, so a test can tell a started task from one that has got anywhere.
    state->spawn = [this](boost::asio::awaitable<void> task, std::string_view name) {
      spawned.emplace_back(name);
      boost::asio::co_spawn(loop.io, std::move(task), boost::asio::detached);
    };
  }
  ~AppStateHooksTest() override {
    // The database must be closed before the base destructor deletes the folder it lives in.
    if (state) state->db.close();
  }

  // Returns the list and empties it in one step, so each check sees just the calls made since the
  // previous one.
  std::vector<std::string> taken() { return std::exchange(calls, {}); }

  // Declared before the two ports, which hold references to it and must not outlive it.
  std::vector<std::string> calls;
  std::vector<std::string> spawned;
  std::shared_ptr<GatedControl> control = std::make_shared<GatedControl>(calls);
  std::shared_ptr<NotingPreferences> preferences = std::make_shared<NotingPreferences>(calls);
  std::shared_ptr<AppState> state;
  // Declared after the state and the ports, so it is destroyed before them and tasks still held by
  // it go while those objects exist.
  async::testing::Loop loop;
  log::ScopedCapture logs;
};

TEST_F(AppStateHooksTest, LoginSyncsWithoutWaitingForTheChannelToStart) {
  ASSERT_TRUE(state);
  control->start_shut = true;
  auto login = loop.start(state->on_login());
  // Returns with the channel's start still suspended on its gate; the login itself must have
  // finished by then.
  loop.run();
  ASSERT_TRUE(login.returned()) << "the login waited for the channel";
  EXPECT_EQ(taken(), std::vector<std::string>{"sync_preferences"});
  // The start was handed to spawn rather than awaited, which is why a shut gate cannot hold the
  // login back.
  EXPECT_EQ(spawned, std::vector<std::string>{std::string(kControlStartTask)});
  control->start_gate.notify();
  loop.run();
  EXPECT_EQ(taken(), std::vector<std::string>{"start_control"});
  EXPECT_EQ(logs.count("preferences.sync_failed"), 0u);
}

TEST_F(AppStateHooksTest, AFailedSyncIsAWarningAndTheLoginStillSucceeds) {
  ASSERT_TRUE(state);
  preferences->fails = true;
  auto login = loop.start(state->on_login());
  loop.run();
  ASSERT_TRUE(login.returned());
  std::vector<std::string> made = taken();
  // The test fixes no order between the spawned start and the sync, so the names are sorted before
  // they are compared.
  std::ranges::sort(made);
  EXPECT_EQ(made, (std::vector<std::string>{"start_control", "sync_preferences"}));
  const auto failed = logs.sink().events_with_key("preferences.sync_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].text("error"), platform::PlatformError::storage("disco lleno").display());
}

TEST_F(AppStateHooksTest, LogoutResetsOnlyOnceTheChannelHasStoppedAndNeverFails) {
  ASSERT_TRUE(state);
  control->stop_shut = true;
  // Both obstacles are set at once: the shut gate shows the order, the failing reset shows that
  // the logout still returns.
  preferences->fails = true;
  auto logout = loop.start(state->on_logout());
  loop.run();
  EXPECT_FALSE(logout.done()) << "the logout awaits the channel's stop";
  EXPECT_TRUE(taken().empty()) << "nothing is reset while the channel still runs";
  control->stop_gate.notify();
  loop.run();
  ASSERT_TRUE(logout.returned());
  EXPECT_EQ(taken(), (std::vector<std::string>{"stop_control", "reset_preferences"}));
  // The stop is awaited inside the logout itself, so no background task may appear here.
  EXPECT_TRUE(spawned.empty());
  const auto failed = logs.sink().events_with_key("preferences.logout_reset_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
}

TEST_F(AppStateHooksTest, RestartReturnsAtOnceThenStopsBeforeItStarts) {
  ASSERT_TRUE(state);
  control->stop_shut = true;
  state->restart_control();
  // Checked before the loop has run at all: the call has already returned and its task is merely
  // queued.
  EXPECT_EQ(spawned, std::vector<std::string>{std::string(kControlRestartTask)});
  loop.run();
  EXPECT_TRUE(taken().empty()) << "the start waits for the stop";
  // Opens the stop alone. The start gate was never shut, so the start follows in the same run.
  control->stop_gate.notify();
  loop.run();
  EXPECT_EQ(taken(), (std::vector<std::string>{"stop_control", "start_control"}));
}

TEST_F(AppStateTest, AbsentPortsLeaveTheHooksWithNothingToDo) {
  auto state = build();
  ASSERT_TRUE(state.has_value());
  // Captures from here on, so messages logged while building do not count.
  log::ScopedCapture logs;
  // With null ports the hooks must still complete; block_on would otherwise not return. This test
  // uses the real runtime, not the stepped loop.
  async::block_on(runtime_, (*state)->on_login());
  async::block_on(runtime_, (*state)->on_logout());
  (*state)->restart_control();
  EXPECT_EQ(logs.count("preferences.sync_failed") + logs.count("preferences.logout_reset_failed"), 0u);
  (*state)->db.close();
}

}  // namespace
}  // namespace app_state_test
}  // namespace qv::app::shell
