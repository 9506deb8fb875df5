// tests/headless_shell_test.cpp - run events, exit rules, window, tray, menu, opener and dialogs
// of the shell without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "qv/shell/headless_shell.hpp"
#include "qv/shell/restart.hpp"
#include "support/shell_runner.hpp"

namespace qv::shell {
namespace headless_shell_test {
namespace {

using testing::RunnerOptions;
using testing::ShellRunner;
using namespace std::chrono_literals;

// Collects values from the main thread and lets the test wait for the n-th one.
template <class T>
class Inbox {
 public:
  void push(T value) {
    std::lock_guard lock(mutex_);  // notified under the lock: the waiter may destroy the inbox at once
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  // Gives a copy of everything received so far, which can be more than the count asked for. After
  // ten seconds without enough values it records a failure and returns what it has.
  std::vector<T> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    const bool arrived = changed_.wait_for(lock, 10s, [&] { return values_.size() >= count; });
    EXPECT_TRUE(arrived) << "waited for " << count << ", have " << values_.size();
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

// One run event as the handler saw it. The defaulted equality lets a test compare whole sequences,
// so a missing, extra or reordered event fails too.
struct SeenRunEvent {
  RunEventKind kind;
  std::optional<int> code;
  bool prevented;
  friend bool operator==(const SeenRunEvent&, const SeenRunEvent&) = default;
};

TEST(HeadlessRunEvents, AnExitWithoutACodeCanBePreventedOneWithACodeCannot) {
  Inbox<SeenRunEvent> seen;
  RunnerOptions options;
  options.config = testing::test_config();
  options.on_run_event = [&](RunEvent& event) {
    if (event.kind() == RunEventKind::ExitRequested) {
      // Called for both exit requests. It takes effect on the one without a code and is ignored on
      // the one with code 7.
      event.prevent_exit();
    }
    // Read after the attempt to prevent the exit, so the last field tells whether the attempt
    // worked and not merely that it was made.
    seen.push({event.kind(), event.exit_code(), event.exit_prevented()});
  };
  ShellRunner runner(std::move(options));

  runner.shell().request_exit(std::nullopt);
  // Ready and the first exit request make two events. Waiting for both proves that the first
  // request was handled and refused before the second one is sent.
  seen.wait_for(2);
  runner.shell().request_exit(7);
  const auto result = runner.wait();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, 7);
  const std::vector<SeenRunEvent> expected = {
      {RunEventKind::Ready, std::nullopt, false},
      {RunEventKind::ExitRequested, std::nullopt, true},
      {RunEventKind::ExitRequested, 7, false},
      {RunEventKind::Exit, 7, false},
  };
  EXPECT_EQ(seen.wait_for(4), expected);
}

TEST(HeadlessRunEvents, ARestartCannotBePreventedAndRunAnswersTheRestartCode) {
  Inbox<SeenRunEvent> seen;
  RunnerOptions options;
  options.config = testing::test_config();
  options.on_run_event = [&](RunEvent& event) {
    // Called on every event whatever its kind; the events checked below still read as not
    // prevented.
    event.prevent_exit();
    seen.push({event.kind(), event.exit_code(), event.exit_prevented()});
  };
  ShellRunner runner(std::move(options));
  // A restart travels the same path as an exit with a code: the request carries kRestartExitCode,
  // cannot be refused, and the same code comes back from the run.
  runner.shell().request_restart();
  const auto result = runner.wait();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, kRestartExitCode);
  const auto events = seen.wait_for(3);
  EXPECT_EQ(events[1], (SeenRunEvent{RunEventKind::ExitRequested, kRestartExitCode, false}));
  EXPECT_EQ(events[2], (SeenRunEvent{RunEventKind::Exit, kRestartExitCode, false}));
}

TEST(HeadlessRunEvents, AnExitNobodyPreventsEndsWithCodeZero) {
  Inbox<SeenRunEvent> seen;
  RunnerOptions options;
  options.config = testing::test_config();
  // The last field is a constant here and is not read from the event, so comparing it says nothing
  // about prevention in this test.
  options.on_run_event = [&](RunEvent& event) { seen.push({event.kind(), event.exit_code(), false}); };
  ShellRunner runner(std::move(options));
  // The predefined quit asks for an exit without a code. The request therefore shows no code,
  // while the final event and the run's result show 0.
  runner.shell().choose_predefined_quit();
  const auto result = runner.wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 0);
  const auto events = seen.wait_for(3);
  EXPECT_EQ(events[1], (SeenRunEvent{RunEventKind::ExitRequested, std::nullopt, false}));
  EXPECT_EQ(events[2], (SeenRunEvent{RunEventKind::Exit, 0, false}));
}

TEST(HeadlessRunEvents, SetupRunsOnceBeforeReadyAndItsFailureEndsRun) {
  // Run directly on the test's own thread, which made the shell and so counts as its main thread.
  HeadlessShell shell(testing::test_config());
  int setups = 0;
  bool ready = false;
  shell.set_run_event_handler([&](RunEvent& event) { ready = ready || event.kind() == RunEventKind::Ready; });
  const auto result = shell.run([&]() -> std::expected<void, std::string> {
    ++setups;
    EXPECT_TRUE(shell.on_main_thread());
    // The main window already exists when setup runs, so setup code can work with it.
    EXPECT_TRUE(shell.window_state("main"));
    return std::unexpected("base de datos bloqueada");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Code::SetupFailed);
  EXPECT_EQ(result.error().detail, "base de datos bloqueada");
  EXPECT_EQ(setups, 1);
  EXPECT_FALSE(ready);
  // A shell runs once: a second call is refused even though the first has already ended in
  // failure.
  EXPECT_EQ(shell.run({}).error().code, Code::AlreadyRunning);
}

TEST(HeadlessRunEvents, RunBelongsToTheThreadThatMadeTheShell) {
  HeadlessShell shell(testing::test_config());
  // Starts out as a success, so the failure checked below can only come from the run on the other
  // thread. The join makes reading it here free of a race.
  std::expected<int, Error> elsewhere = 0;
  std::thread([&] { elsewhere = shell.run({}); }).join();
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().code, Code::WrongThread);
}

TEST(HeadlessWindow, MainIsCreatedHiddenAndClosingHidesItWhileATrayIconIsShown) {
  RunnerOptions options;
  options.config = testing::test_config();
  options.config.main_window = {"main", "Quorvane", 1280, 800, 800, 640, "/index.html"};
  ShellRunner runner(std::move(options));
  HeadlessShell& shell = runner.shell();

  const auto created = shell.window_state("main");
  ASSERT_TRUE(created);
  // The window is there as soon as the shell runs, but stays hidden until show_window is called.
  EXPECT_FALSE(created->visible);
  EXPECT_EQ(created->title, "Quorvane");
  EXPECT_EQ(std::tie(created->width, created->height, created->min_width, created->min_height),
            std::make_tuple(1280, 800, 800, 640));

  // Changes made off the main thread land there in call order; a round trip through the main
  // queue (a prevented exit request would do too) makes them visible. open_url waits for it.
  ASSERT_TRUE(shell.focus_window("main"));
  // The focus request above comes first on purpose. It succeeds because the window exists, yet
  // changes nothing while the window is hidden; in the other order the window would end up
  // focused.
  ASSERT_TRUE(shell.show_window("main"));
  ASSERT_TRUE(shell.set_window_title("main", "Quorvane · Agente"));
  ASSERT_TRUE(shell.open_url("https://example.invalid/"));
  auto shown = shell.window_state("main");
  EXPECT_TRUE(shown->visible);
  EXPECT_FALSE(shown->focused);  // focus asked while hidden does nothing
  EXPECT_EQ(shown->title, "Quorvane · Agente");

  shell.minimize("main");
  ASSERT_TRUE(shell.unminimize_window("main"));
  // The window is visible now, so the same request that did nothing before gives it the focus.
  ASSERT_TRUE(shell.focus_window("main"));
  ASSERT_TRUE(shell.open_url("https://example.invalid/"));
  shown = shell.window_state("main");
  EXPECT_FALSE(shown->minimized);
  EXPECT_TRUE(shown->focused);

  // Without a tray icon nothing could bring a hidden window back: closing minimises it.
  shell.press_close("main");
  ASSERT_TRUE(shell.open_url("https://example.invalid/"));
  // A minimised window still counts as visible, which tells this outcome apart from hiding.
  EXPECT_TRUE(shell.window_state("main")->visible);
  EXPECT_TRUE(shell.window_state("main")->minimized);
  // Clears the minimised state, so the next close is judged from a plain shown window.
  ASSERT_TRUE(shell.unminimize_window("main"));

  TraySpec tray;
  tray.id = "main";
  // Passed without a move, because the same specification is used again for the refused creation
  // further down.
  ASSERT_TRUE(shell.create_tray(tray));
  shell.press_close("main");
  ASSERT_TRUE(shell.open_url("https://example.invalid/"));
  EXPECT_FALSE(shell.window_state("main")->visible);
  // Brings the window back after it was hidden; the next close would otherwise start from a hidden
  // window and the visible check would fail.
  EXPECT_TRUE(shell.show_window("main"));

  // A panel-less desktop: the tray icon exists, nobody shows it.
  shell.set_tray_desktop(TrayDesktop::NoHost);
  // Makes sure that the minimised state checked below comes from the close and not from an earlier
  // step.
  ASSERT_TRUE(shell.unminimize_window("main"));
  shell.press_close("main");
  ASSERT_TRUE(shell.open_url("https://example.invalid/"));
  EXPECT_TRUE(shell.window_state("main")->visible);
  EXPECT_TRUE(shell.window_state("main")->minimized);

  shell.set_tray_desktop(TrayDesktop::NoSessionBus);
  // Without a session bus the creation itself fails, whereas a desktop with no host lets the icon
  // exist and only changes what closing does.
  const auto refused = shell.create_tray(tray);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, Code::TrayUnavailable);

  // Window names must match exactly: an unknown name, an empty one and one that differs only in
  // case are all refused.
  for (const auto& result : {shell.show_window("other"), shell.hide_window(""), shell.focus_window("Main")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Code::NoWindow);
  }
  EXPECT_FALSE(shell.window_state("other"));
}

TEST(HeadlessTray, ClicksReachTheHandlersAndTextsCanChange) {
  // Declared before the runner and so destroyed after it, since the tray handlers keep a reference
  // to it for as long as the shell may call them.
  Inbox<std::string> clicks;
  RunnerOptions options;
  options.config = testing::test_config();
  options.setup = [] { return std::expected<void, std::string>{}; };
  ShellRunner runner(std::move(options));
  HeadlessShell& shell = runner.shell();

  TraySpec tray;
  tray.id = "main";
  tray.tooltip = "Quorvane";
  tray.icon = {44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0xff)};
  tray.menu = {{"open", "Abrir", true, ""}, {"quit", "Salir", true, ""}};
  // The prefixes let both handlers share one inbox, so the test also checks the order between icon
  // clicks and menu choices.
  tray.on_menu_item = [&](std::string_view id) { clicks.push("item:" + std::string(id)); };
  tray.on_icon_click = [&](const TrayClick& click) {
    clicks.push(click.button == MouseButton::Left ? "icon:left" : "icon:other");
  };
  ASSERT_TRUE(shell.create_tray(std::move(tray)));

  shell.click_tray_icon("main", {MouseButton::Left, 10, 20});
  shell.click_tray_item("main", "quit");
  shell.click_tray_icon("main", {MouseButton::Right, 0, 0});
  EXPECT_EQ(clicks.wait_for(3), (std::vector<std::string>{"icon:left", "item:quit", "icon:other"}));

  ASSERT_TRUE(shell.set_tray_menu("main", {{"open", "Open", true, ""}, {"quit", "Quit", true, ""}}));
  ASSERT_TRUE(shell.set_tray_tooltip("main", "Quorvane!"));
  ASSERT_TRUE(shell.open_url("about:blank"));  // a main-thread round trip
  const auto state = shell.tray_state("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->tooltip, "Quorvane!");
  ASSERT_EQ(state->menu.size(), 2U);
  EXPECT_EQ(state->menu[0].label, "Open");
  // The labels changed but the ids did not, so a handler that goes by id keeps working after a
  // change of language.
  EXPECT_EQ(state->menu[1].id, "quit");
  // Changing the menu and the tooltip leaves the icon as it was created.
  EXPECT_EQ(state->icon_width, 44);

  // An unknown tray id is reported in the return value itself, so no round trip is needed before
  // checking it.
  EXPECT_EQ(shell.set_tray_menu("other", {}).error().code, Code::NoTray);
  EXPECT_EQ(shell.set_tray_tooltip("other", "x").error().code, Code::NoTray);
}

TEST(HeadlessAppMenu, TheDefaultMenuEndsWithQuitAndChosenItemsReachTheHandler) {
  Inbox<std::string> chosen;
  RunnerOptions options;
  options.config = testing::test_config();
  ShellRunner runner(std::move(options));
  HeadlessShell& shell = runner.shell();

  AppMenu menu = shell.default_app_menu();
  ASSERT_EQ(menu.size(), 1U);
  // Points into the local menu, so the edit through it below changes the menu that is then
  // installed.
  auto* app = std::get_if<AppSubmenu>(&menu[0].value);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->label, "Quorvane");
  ASSERT_FALSE(app->entries.empty());
  EXPECT_EQ(std::get<PredefinedItem>(app->entries.back().value), PredefinedItem::Quit);

  // Replaces the predefined quit, which would request an exit by itself, with an ordinary entry
  // whose id goes to the handler.
  app->entries.back() = AppMenuEntry{MenuItem{"app-quit", "Salir", true, "CmdOrCtrl+Q"}};
  ASSERT_TRUE(shell.set_app_menu(menu, [&](std::string_view id) { chosen.push(std::string(id)); }));
  shell.choose_app_menu_item("app-quit");
  EXPECT_EQ(chosen.wait_for(1), std::vector<std::string>{"app-quit"});
  // Kept in a local because the reference taken on the next line points into it.
  const AppMenu installed = shell.app_menu();
  const auto& item = std::get<MenuItem>(std::get<AppSubmenu>(installed[0].value).entries.back().value);
  EXPECT_EQ(item.accelerator, "CmdOrCtrl+Q");
}

TEST(HeadlessOpenerAndDialogs, OpenedTargetsAreRecordedAndDialogsTakeQueuedAnswers) {
  RunnerOptions options;
  options.config = testing::test_config();
  ShellRunner runner(std::move(options));
  HeadlessShell& shell = runner.shell();

  ASSERT_TRUE(shell.open_url("https://quorvane.example/terms"));
  ASSERT_TRUE(shell.open_path("/home/user/Quorvane/logs"));
  EXPECT_EQ(shell.opened(), (std::vector<std::string>{"https://quorvane.example/terms", "/home/user/Quorvane/logs"}));

  // One answer of each kind is queued for two dialogs of each kind. The first dialog takes it; the
  // second finds none and ends as cancelled or declined.
  shell.answer_next_file_dialog(std::filesystem::path("/tmp/sound.wav"));
  shell.answer_next_message_dialog(true);
  Inbox<std::string> answers;
  shell.show_file_dialog({FileDialogKind::OpenFile, "Elegir un sonido", {{"Sonidos", {"wav"}}}, {}, {}},
                         [&](std::optional<std::filesystem::path> path) {
                           answers.push(path ? path->string() : "cancelled");
                         });
  shell.show_file_dialog({FileDialogKind::SaveFile, "Guardar", {}, "metrics.csv", {}},
                         [&](std::optional<std::filesystem::path> path) {
                           answers.push(path ? path->string() : "cancelled");
                         });
  shell.show_message_dialog({"Aviso", "¿Seguro?", MessageLevel::Warning, true},
                            [&](bool accepted) { answers.push(accepted ? "ok" : "cancel"); });
  shell.show_message_dialog({"Aviso", "Otra", MessageLevel::Info, true},
                            [&](bool accepted) { answers.push(accepted ? "ok" : "cancel"); });
  EXPECT_EQ(answers.wait_for(4), (std::vector<std::string>{"/tmp/sound.wav", "cancelled", "ok", "cancel"}));
  // Titles are recorded for all four dialogs in call order, including those that got no queued
  // answer.
  EXPECT_EQ(shell.dialog_titles(), (std::vector<std::string>{"Elegir un sonido", "Guardar", "Aviso", "Aviso"}));
}

// The whole-agent tests answer file dialogs through a file: its first line, read at each dialog
// that has no queued answer; an empty or missing file cancels.
TEST(HeadlessOpenerAndDialogs, FileDialogsWithoutAQueuedAnswerReadTheTestFile) {
  RunnerOptions options;
  options.config = testing::test_config();
  ShellRunner runner(std::move(options));
  HeadlessShell& shell = runner.shell();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "qv-dialog-answer-test";
  const std::string variable(kTestFileDialogVariable);
  // Set while the shell is already running, which works because the variable is looked up when a
  // dialog opens and not at start.
  ASSERT_EQ(setenv(variable.c_str(), file.c_str(), 1), 0);
  Inbox<std::string> answers;
  std::size_t asked = 0;
  // The inbox keeps its old values, so the n-th question waits for n of them and takes the last:
  // the third call waits for three and reads index 2.
  const auto ask = [&] {
    shell.show_file_dialog({FileDialogKind::SaveFile, "Exportar", {}, "perfil.qvlp", {}},
                           [&](std::optional<std::filesystem::path> path) {
                             answers.push(path ? path->string() : "cancelled");
                           });
    ++asked;
    return answers.wait_for(asked).at(asked - 1);
  };
  // Removes what an earlier run may have left, so that the first question really meets a missing
  // file.
  std::filesystem::remove(file);
  EXPECT_EQ(ask(), "cancelled");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // dialog opens. The second line must be ignored.
  std::ofstream(file) << "/tmp/perfil.qvlp\nsecond line\n";
  EXPECT_EQ(ask(), "/tmp/perfil.qvlp");
  // Reading does not use the file up: the same answer serves again until the file changes.
  EXPECT_EQ(ask(), "/tmp/perfil.qvlp");
  // A queued answer wins over the file, which still holds another path at this point.
  shell.answer_next_file_dialog(std::filesystem::path("/tmp/queued.qvlp"));
  EXPECT_EQ(ask(), "/tmp/queued.qvlp");
  // The file is not empty here, but its first line is, and that cancels as well.
  std::ofstream(file, std::ios::trunc) << "\n";
  EXPECT_EQ(ask(), "cancelled");
  // The environment is shared by the whole process, so the variable must not stay set for tests
  // that run later.
  unsetenv(variable.c_str());
  std::filesystem::remove(file);
  EXPECT_EQ(ask(), "cancelled");
}

TEST(HeadlessDeepLinks, LaunchUrlsAreTheArgumentsWithTheProgramsScheme) {
  ShellConfig config = testing::test_config();
  // The first argument is skipped as the program's path although its scheme matches. Of the rest,
  // the scheme is compared without regard to case and a colon is enough, so "quorvane:cuenta"
  // counts. "quorvanex:" is a different scheme, and a bare "quorvane" has no colon.
  config.args = {"quorvane://program-path-is-not-read", "--minimized", "QUORVANE://inicio", "quorvane:cuenta",
                 "https://quorvane.example", "quorvanex://other", "quorvane"};
  HeadlessShell shell(std::move(config));
  // Matches keep their spelling and order; the upper-case scheme is not normalised.
  EXPECT_EQ(shell.launch_urls(), (std::vector<std::string>{"QUORVANE://inicio", "quorvane:cuenta"}));
}

}  // namespace
}  // namespace headless_shell_test
}  // namespace qv::shell
