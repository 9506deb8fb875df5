// tests/app_session_hooks_test.cpp - the order of the control and preferences steps around a session.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "account/services/app_session_hooks.hpp"
#include "tests/fixture.hpp"

namespace qv::app::account {
namespace {

using platform::PlatformError;

// Checks in which order AppSessionHooks runs its steps, and which of them it hands to the
// background. Every step only writes its name to a shared list, and the spawn function parks its
// task in background without running it. A test can therefore look at the list before and after
// run_background to tell awaited work from spawned work. Failing steps are switched on through two
// flags, and their effect is read from the captured log.
class AppSessionHooksTest : public ::testing::Test {
 protected:
  // Stops the worker threads before the members that the steps write to are destroyed.
  ~AppSessionHooksTest() override { runtime.stop(); }

  SessionHookParts::Step step(std::string name) {
    // The coroutine reads name through the closure, not from a copy in its own frame, so the
    // closure must stay alive until the task has finished.
    return [this, name]() -> boost::asio::awaitable<void> {
      note(name);
      co_return;
    };
  }
  SessionHookParts::FallibleStep fallible(std::string name, const bool& fails) {
    // The flag is captured by reference and read when the step runs, so a test can change it after
    // hooks() has built the object.
    return [this, name, &fails]() -> boost::asio::awaitable<std::expected<void, PlatformError>> {
      note(name);
      if (fails) co_return std::unexpected(PlatformError::storage("disco lleno"));
      co_return std::expected<void, PlatformError>{};
    };
  }

  AppSessionHooks hooks() {
    return AppSessionHooks({
        .start_control = step("start_control"),
        .stop_control = step("stop_control"),
        .sync_preferences = fallible("sync_preferences", sync_fails),
        .reset_preferences = fallible("reset_preferences", reset_fails),
        .stop_capture = step("stop_capture"),
        .spawn =
            [this](boost::asio::awaitable<void> task, std::string_view name) {
              note("spawn " + std::string(name));
              // An awaitable does not start until it is awaited, so a parked task leaves no entry
              // of its own before run_background.
              background.push_back(std::move(task));
            },
    });
  }

  // Runs the background tasks started so far, in the order they were started.
  void run_background() {
    for (auto& task : background) async::block_on(runtime, std::move(task));
    background.clear();
  }

  void note(std::string call) {
    // Steps run on the runtime's worker threads while the test reads from its own, hence the lock
    // here and in taken.
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }

  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    // Empties the list, so each expectation sees only the calls made since the previous one.
    return std::exchange(calls, {});
  }

  log::ScopedCapture capture;
  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 1}};
  std::vector<boost::asio::awaitable<void>> background;
  std::mutex mutex;
  std::vector<std::string> calls;
  bool sync_fails = false;
  bool reset_fails = false;
};

TEST_F(AppSessionHooksTest, LoginStartsTheChannelInTheBackgroundAndAwaitsTheSync) {
  AppSessionHooks login_hooks = hooks();
  async::block_on(runtime, login_hooks.on_login());
  // start_control is missing although the login has returned: it was spawned first and has not run
  // yet, whereas the sync was awaited.
  EXPECT_EQ(taken(), (std::vector<std::string>{"spawn session-control-start", "sync_preferences"}));
  run_background();
  EXPECT_EQ(taken(), (std::vector<std::string>{"start_control"}));
  EXPECT_EQ(capture.sink().count("preferences.sync_failed"), 0u);

  // With the sync failing, on_login still completes and the failure shows only in the log.
  sync_fails = true;
  async::block_on(runtime, login_hooks.on_login());
  EXPECT_EQ(capture.sink().events_with_key("preferences.sync_failed").at(0).text("error"),
            PlatformError::storage("disco lleno").display());
}

TEST_F(AppSessionHooksTest, LogoutStopsTheChannelBeforeTheReset) {
  AppSessionHooks logout_hooks = hooks();
  reset_fails = true;
  async::block_on(runtime, logout_hooks.stop_capture());
  async::block_on(runtime, logout_hooks.on_logout());
  EXPECT_EQ(taken(), (std::vector<std::string>{"stop_capture", "stop_control", "reset_preferences"}));
  EXPECT_EQ(capture.sink().count("preferences.logout_reset_failed"), 1u);
  // Logout spawns nothing, so both of its steps are finished when on_logout returns.
  EXPECT_TRUE(background.empty());
}

TEST_F(AppSessionHooksTest, RestartReturnsAtOnceThenStopsAndStarts) {
  AppSessionHooks restart_hooks = hooks();
  restart_hooks.restart_control();
  EXPECT_EQ(taken(), (std::vector<std::string>{"spawn session-control-restart"}));
  // Running the single parked task yields both steps, so the stop and the start share one task and
  // cannot overtake each other.
  run_background();
  EXPECT_EQ(taken(), (std::vector<std::string>{"stop_control", "start_control"}));
}

TEST_F(AppSessionHooksTest, UiLanguageComesFromTheStoredPreferences) {
  std::vector<std::string> applied;
  auto set = [&applied](std::string_view code) { applied.emplace_back(code); };
  auto stored = []() -> boost::asio::awaitable<std::expected<std::string, PlatformError>> { co_return "de"; };
  async::block_on(runtime, apply_ui_language(stored, set));
  auto unreadable = []() -> boost::asio::awaitable<std::expected<std::string, PlatformError>> {
    co_return std::unexpected(PlatformError::storage("x"));
  };
  // When the preferences cannot be read, the setter is not called: the list still holds just the
  // "de" from the first run.
  async::block_on(runtime, apply_ui_language(unreadable, set));
  EXPECT_EQ(applied, (std::vector<std::string>{"de"}));
}

}  // namespace
}  // namespace qv::app::account
