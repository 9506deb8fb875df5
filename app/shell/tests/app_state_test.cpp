// Tests of building the application state, with the real store in a temporary folder.
#include "shell/app_state.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
