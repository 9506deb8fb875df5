// Tests of the run events on the headless shell: which exits are prevented, and the stop order.
#include "shell/run_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/shell/headless_shell.hpp"
#include "shell/fake/fake_shell_ports.hpp"
#include "shell/shell_adapters.hpp"

namespace qv::app::shell {
namespace run_events_test {
namespace {

// Runs a headless shell from setup to exit and records what the run events lead to. run_shell
// wires the shell, an immediate exit hook, a guard that can hold quits back and these recorded
// steps into on_run_event, performs one action during setup and returns the outcome. The tests
// then compare the exit code, how often the guard was asked and the order of the stop steps.
class RecordingExitSteps final : public ExitSteps {
 public:
  std::vector<std::string> steps;
  void stop_voice() override { steps.emplace_back("voice"); }
  void stop_live_profiles() override { steps.emplace_back("live_profiles"); }
  void shutdown_capture(std::chrono::milliseconds bound) override {
    steps.push_back("capture " + std::to_string(bound.count()));
  }
};

// A guard with unsaved changes the first `deferrals` times, then the exit hook.
class DeferringGuard final : public QuitGuard {
 public:
  DeferringGuard(ExitHook& hook, int deferrals) : hook_(hook), deferrals_(deferrals) {}
  int asked = 0;
  void on_quit_requested() override {
    ++asked;
    // Counts down on each request: with 2, the first two are held back and a third would reach the
    // exit hook.
    if (deferrals_-- > 0) return;
    hook_.spawn_exit_task();
  }

 private:
  ExitHook& hook_;
  int deferrals_;
};

qv::shell::ShellConfig headless_config() {
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.run-events-test", "0.0.0"};
  // Keeps a test run from being tied to another instance that is running at the same time.
  config.single_instance = false;
  config.args = {"agent"};
  return config;
}

// What is left of a run once its shell is gone; the values are copied out, so the tests do not
// refer to the destroyed objects.
struct ShellRun {
  std::expected<int, qv::shell::Error> code;
  std::vector<std::string> steps;
  int guard_asked = 0;
  bool main_visible_at_exit = false;
};

// Runs a headless shell whose setup performs `act`; `deferrals` quits are kept back by the guard.
template <class Act>
ShellRun run_shell(int deferrals, Act act) {
  // The objects below refer to the ones above them, so this order also makes the shell the last to
  // be destroyed.
  qv::shell::HeadlessShell shell(headless_config());
  ShellAppExit app_exit(shell);
  ImmediateExit hook(app_exit);
  DeferringGuard guard(hook, deferrals);
  RecordingExitSteps steps;
  bool visible_at_exit = false;
  // Installed before run(), because the action already asks for exits during setup.
  shell.set_run_event_handler([&](qv::shell::RunEvent& event) {
    // Read before the event is passed on, so the stop steps cannot affect the value.
    if (event.kind() == qv::shell::RunEventKind::Exit) visible_at_exit = shell.window_state("main")->visible;
    on_run_event(event, guard, steps);
  });
  // run() comes back after the shell has exited, so the zero and empty values given here are
  // filled in below.
  ShellRun run{shell.run([&]() -> std::expected<void, std::string> {
            act(shell);
            return {};
          }),
          {},
          0};
  run.steps = steps.steps;
  run.guard_asked = guard.asked;
  run.main_visible_at_exit = visible_at_exit;
  return run;
}

TEST(RunEvents, AQuitWithoutACodeGoesThroughTheGuardAndExitsWithZeroStoppingInOrder) {
  const ShellRun run = run_shell(0, [](qv::shell::HeadlessShell& shell) { shell.choose_predefined_quit(); });
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 0);
  EXPECT_EQ(run.guard_asked, 1);
  // The capture step also records the bound it was given, 3000 milliseconds.
  EXPECT_EQ(run.steps, (std::vector<std::string>{"voice", "live_profiles", "capture 3000"}));
}

TEST(RunEvents, UnsavedRulesKeepTheAgentRunningUntilAQuitWithACode) {
  // The two quits without a code use up both deferrals; the exit with code 7 then goes past the
  // guard, so its count stays at 2.
  const ShellRun run = run_shell(2, [](qv::shell::HeadlessShell& shell) {
    shell.choose_predefined_quit();
    shell.request_exit(std::nullopt);
    shell.request_exit(7);
  });
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 7) << "an exit with a code is never prevented";
  EXPECT_EQ(run.guard_asked, 2);
  EXPECT_EQ(run.steps, (std::vector<std::string>{"voice", "live_profiles", "capture 3000"}));
}

TEST(RunEvents, ARestartCodeIsNeverPrevented) {
  // Five deferrals would hold back a quit that reached the guard, so the exit together with a
  // count of 0 shows that it was not asked.
  const ShellRun run = run_shell(5, [](qv::shell::HeadlessShell& shell) { shell.request_exit(2147483647); });
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 2147483647);
  EXPECT_EQ(run.guard_asked, 0);
}

TEST(RunEvents, ClosingTheMainWindowOnlyHidesIt) {
  const ShellRun run = run_shell(0, [](qv::shell::HeadlessShell& shell) {
    qv::shell::TraySpec tray;
    // A tray is set up and the window is shown before the close is pressed.
    tray.id = "main";
    static_cast<void>(shell.create_tray(std::move(tray)));
    static_cast<void>(shell.show_window("main"));
    shell.press_close("main");
    // The close leaves the shell running, so the test has to end the run itself with an explicit
    // code.
    shell.request_exit(0);
  });
  ASSERT_TRUE(run.code.has_value());
  EXPECT_EQ(*run.code, 0);
  EXPECT_EQ(run.guard_asked, 0) << "a close is not a quit";
  EXPECT_FALSE(run.main_visible_at_exit);
}

}  // namespace
}  // namespace run_events_test
}  // namespace qv::app::shell
