// Tests of building the application state, with the real store in a temporary folder.
#include "shell/app_state.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::shell {
namespace {

namespace fs = std::filesystem;

class NullSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

class AppStateTest : public ::testing::Test {
 protected:
  AppStateTest() {
    root_ = fs::temp_directory_path() / ("qv-app-state-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folders_ = folders_under(root_);
    EXPECT_TRUE(create_app_folders(folders_).has_value());
  }
  ~AppStateTest() override { fs::remove_all(root_); }

  std::expected<std::shared_ptr<AppState>, platform::PlatformError> build(
      std::shared_ptr<ControlPort> control = nullptr, std::shared_ptr<PreferencesSync> preferences = nullptr) {
    return make_app_state(AppStateInputs{runtime_, clock_, folders_, std::make_shared<NullSink>(), nullptr, nullptr,
                                         std::move(control), std::move(preferences), {}, "http://127.0.0.1:9",
                                         "0.1.44153"});
  }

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
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE keep (x); PRAGMA user_version = 11;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  const auto read_bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_bytes();

  log::ScopedCapture logs;
  auto state = build();
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_TRUE((*state)->temporary_database);
  EXPECT_EQ(logs.count("db.open_failed"), 1u);
  const auto problems = (*state)->problems->snapshot();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, problems::ProblemKind::StorageError);
  ASSERT_TRUE(problems[0].detail.has_value());
  EXPECT_NE(problems[0].detail->find("no se guardará"), std::string::npos) << *problems[0].detail;
  (*state)->db.close();
  EXPECT_EQ(read_bytes(), before);
}

TEST_F(AppStateTest, AnUnopenableStoreFallsBackToATemporaryOne) {
  fs::create_directories(folders_.data_dir / "agent.db");
  auto state = build();
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_TRUE((*state)->temporary_database);
  EXPECT_EQ((*state)->problems->snapshot().size(), 1u);
}

// The calls the hooks make, in the order they were made, on one timeline.
class Calls {
 public:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }
  // Waits (bounded) until `count` calls have been noted.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// A control channel whose start, when `hold` is set, does not return until the test releases it.
class FakeControl final : public ControlPort {
 public:
  explicit FakeControl(Calls& calls) : calls_(calls) {}
  boost::asio::awaitable<void> start() override {
    if (hold) released_.get_future().wait();
    calls_.note("start_control");
    co_return;
  }
  boost::asio::awaitable<void> stop() override {
    calls_.note("stop_control");
    co_return;
  }
  void release() {
    if (!released) released_.set_value();
    released = true;
  }

  bool hold = false;
  bool released = false;

 private:
  Calls& calls_;
  std::promise<void> released_;
};

class FakePreferences final : public PreferencesSync {
 public:
  explicit FakePreferences(Calls& calls) : calls_(calls) {}
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_login() override {
    calls_.note("sync_preferences");
    if (fails) co_return std::unexpected(platform::PlatformError::storage("disco lleno"));
    co_return std::expected<void, platform::PlatformError>{};
  }
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_logout() override {
    calls_.note("reset_preferences");
    if (fails) co_return std::unexpected(platform::PlatformError::storage("disco lleno"));
    co_return std::expected<void, platform::PlatformError>{};
  }

  bool fails = false;

 private:
  Calls& calls_;
};

class AppStateHooksTest : public AppStateTest {
 protected:
  AppStateHooksTest() {
    auto built = build(control, preferences);
    EXPECT_TRUE(built.has_value());
    if (built) state = *built;
  }
  ~AppStateHooksTest() override {
    control->release();  // a start still held would keep the runtime from stopping
    runtime_.stop();
    if (state) state->db.close();
  }

  Calls calls;
  std::shared_ptr<FakeControl> control = std::make_shared<FakeControl>(calls);
  std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>(calls);
  std::shared_ptr<AppState> state;
  log::ScopedCapture logs;
};

TEST_F(AppStateHooksTest, LoginSyncsWithoutWaitingForTheChannelToStart) {
  ASSERT_TRUE(state);
  control->hold = true;
  async::block_on(runtime_, state->on_login());
  EXPECT_EQ(calls.taken(), std::vector<std::string>{"sync_preferences"}) << "the login waited for the channel";
  control->release();
  ASSERT_TRUE(calls.wait_for(1));
  EXPECT_EQ(calls.taken(), std::vector<std::string>{"start_control"});
  EXPECT_EQ(logs.count("preferences.sync_failed"), 0u);

  control->hold = false;
  preferences->fails = true;
  async::block_on(runtime_, state->on_login());
  ASSERT_TRUE(calls.wait_for(2));
  const auto failed = logs.sink().events_with_key("preferences.sync_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].text("error"), platform::PlatformError::storage("disco lleno").display());
}

TEST_F(AppStateHooksTest, LogoutStopsTheChannelBeforeTheResetAndNeverFails) {
  ASSERT_TRUE(state);
  preferences->fails = true;
  async::block_on(runtime_, state->on_logout());
  EXPECT_EQ(calls.taken(), (std::vector<std::string>{"stop_control", "reset_preferences"}));
  EXPECT_EQ(logs.count("preferences.logout_reset_failed"), 1u);
}

TEST_F(AppStateHooksTest, RestartReturnsAtOnceThenStopsAndStarts) {
  ASSERT_TRUE(state);
  control->hold = true;
  state->restart_control();
  ASSERT_TRUE(calls.wait_for(1));
  control->release();
  ASSERT_TRUE(calls.wait_for(2));
  EXPECT_EQ(calls.taken(), (std::vector<std::string>{"stop_control", "start_control"}));
}

TEST_F(AppStateTest, AbsentPortsLeaveTheHooksWithNothingToDo) {
  auto state = build();
  ASSERT_TRUE(state.has_value());
  log::ScopedCapture logs;
  async::block_on(runtime_, (*state)->on_login());
  async::block_on(runtime_, (*state)->on_logout());
  (*state)->restart_control();
  EXPECT_EQ(logs.count("preferences.sync_failed") + logs.count("preferences.logout_reset_failed"), 0u);
  (*state)->db.close();
}

}  // namespace
}  // namespace qv::app::shell
