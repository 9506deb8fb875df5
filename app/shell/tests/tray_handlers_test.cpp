// Tests of the tray handlers, showing the main window and the way out.
#include "shell/commands/tray_handlers.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qv/log/capture_sink.hpp"
#include "shell/commands/app_quit_now.hpp"
#include "shell/fake/fake_shell_ports.hpp"

namespace qv::app::shell {
namespace tray_handlers_test {
namespace {

using Calls = std::vector<std::string>;
// Drives the tray's icon and menu handlers against fake windows and a fake exit, and checks when
// the main window is shown and when an exit is requested. Showing is compared with this fixed
// sequence of three steps; quitting goes from the menu through a QuitGuard to an ExitHook, which
// requests the exit. RulesGuard stands in for an editor with unsaved changes, to tell the guarded
// menu quit from the direct app_quit_now.
const Calls kShown = {"unminimize main", "show main", "focus main"};

// The rules editor's guard as the quit path sees it: with unsaved changes it shows the main
// window instead of quitting.
class RulesGuard final : public QuitGuard {
 public:
  RulesGuard(WindowPort& windows, ExitHook& hook) : windows_(windows), hook_(hook) {}
  bool unsaved = false;
  void on_quit_requested() override {
    if (unsaved) {
      show_main_window(windows_);
      // Returns without touching the hook, so the request is dropped rather than postponed; the
      // user has to quit again.
      return;
    }
    hook_.spawn_exit_task();
  }

 private:
  WindowPort& windows_;
  ExitHook& hook_;
};

TEST(ShowMainWindow, UnminimizesShowsAndFocusesEvenAfterAFailedStep) {
  FakeWindows windows;
  show_main_window(windows);
  EXPECT_EQ(windows.calls, kShown);

  FakeWindows failing;
  // The first two steps fail, yet all three must still be attempted, in the same order.
  failing.failing_steps = {"unminimize", "show"};
  show_main_window(failing);
  EXPECT_EQ(failing.calls, kShown);

  FakeWindows none;
  // Without a main window no step is attempted at all.
  none.main_exists = false;
  show_main_window(none);
  EXPECT_EQ(none.calls, Calls{});
}

TEST(TrayIconEvent, OnlyALeftButtonReleaseShowsTheWindow) {
  struct Case {
    TrayIconEvent event;
    bool shows;
  };
  // Starting from the one accepted event, the rows vary the button state, the button or the kind.
  // Refusing the press keeps one click from showing the window twice.
  const std::vector<Case> cases = {
      {{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayIconEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEventKind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEventKind::Move, MouseButton::Left, ButtonState::Up}, false},
      {{TrayIconEventKind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new fake for each case, so calls from an earlier event cannot leak into the comparison.
    FakeWindows windows;
    on_tray_icon_event(cases[i].event, windows);
    EXPECT_EQ(windows.calls, cases[i].shows ? kShown : Calls{}) << "case " << i;
  }
}

TEST(TrayMenuEvent, OpenShowsQuitAsksTheGuardOthersDoNothing) {
  FakeWindows windows;
  FakeAppExit exit;
  ImmediateExit hook(exit);
  // Passes each request straight on to the hook, so whether an exit is requested depends on the
  // menu id alone.
  UnguardedQuit guard(hook);

  on_tray_menu_event("open", windows, guard);
  EXPECT_EQ(windows.calls, kShown);
  EXPECT_TRUE(exit.requested.empty());

  // Cleared so that the check below covers just the two unknown ids.
  windows.calls.clear();
  // Ids are matched whole and with their case, so neither this nor app-quit counts as quit.
  on_tray_menu_event("Quit", windows, guard);
  on_tray_menu_event("app-quit", windows, guard);
  EXPECT_EQ(windows.calls, Calls{});
  EXPECT_TRUE(exit.requested.empty());

  log::ScopedCapture capture;
  on_tray_menu_event("quit", windows, guard);
  // The menu quit requests exit code 0, once.
  EXPECT_EQ(exit.requested, std::vector<int>{0});
  ASSERT_EQ(capture.count("agent.quit"), 1u);
  EXPECT_EQ(capture.events()[0].level, log::Level::Info);
}

TEST(TrayMenuEvent, UnsavedRuleChangesStopTheTrayQuitButNotQuitNow) {
  FakeWindows windows;
  // A failing focus must not turn the refused quit into an exit.
  windows.failing_steps = {"focus"};
  FakeAppExit exit;
  ImmediateExit hook(exit);
  RulesGuard guard(windows, hook);
  guard.unsaved = true;

  on_tray_menu_event("quit", windows, guard);
  EXPECT_TRUE(exit.requested.empty());
  EXPECT_EQ(windows.calls, kShown);

  // Takes the hook directly instead of the guard, so the unsaved flag has no say here.
  const auto answer = app_quit_now(hook);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  // A single entry shows that the exit came from this call and that the earlier tray quit added
  // none.
  EXPECT_EQ(exit.requested, std::vector<int>{0});
}

}  // namespace
}  // namespace tray_handlers_test
}  // namespace qv::app::shell
