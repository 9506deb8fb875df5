// tests/e2e/gtk_shell_e2e_test.cpp - the GTK shell on a real X display (Xvfb) and session bus.
//
// Window, page bridge and single instance. The X server is asked about the window with xwininfo
// and xprop, and a screenshot of the window is kept under <build>/test-artifacts/.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/driven_shell.hpp"
#include "e2e/program_output.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/shell/gtk_shell.hpp"

namespace qv::shell {
namespace gtk_shell_e2e_test {
namespace {

using nlohmann::json;
using e2e::Awaited;
using e2e::e2e_config;
using e2e::field_after;
using e2e::kTitle;
using e2e::run_driven;
using e2e::run_program;
using e2e::settle;

// The test page's commands: e2e_ping answers n + 1 and emits "e2e://pong"; e2e_report hands the
// page's findings to the test; e2e_intruder must never arrive (a foreign frame tries it).
struct PageProbe {
  ShellHost* shell = nullptr;
  Awaited<json> report;
  std::atomic<int> intruder_calls{0};

  bool dispatch(CommandCall& call) {
    if (call.name() == "e2e_ping") {
      const json args = json::parse(call.args_json());
      call.resolve(json{{"n", args.value("n", 0) + 1}}.dump());
      EXPECT_TRUE(shell->emit("e2e://pong", R"({"from":"back end"})"));
      return true;
    }
    if (call.name() == "e2e_report") {
      report.set(json::parse(call.args_json()));
      call.resolve("null");
      return true;
    }
    if (call.name() == "e2e_intruder") {
      ++intruder_calls;
      call.resolve("null");
      return true;
    }
    return false;
  }
};

TEST(GtkShellE2e, MainWindowIsCreatedHiddenThenShownCentredAtItsSizeWithItsMinimum) {
  GtkShell shell(e2e_config("window"));
  PageProbe probe;
  probe.shell = &shell;
  shell.set_command_dispatcher([&](CommandCall& call) { return probe.dispatch(call); });
  const int code = run_driven(
      shell,
      [&] {
        const auto hidden = run_program({"xwininfo", "-name", kTitle});
        EXPECT_NE(field_after(hidden.out, "Map State:"), "IsViewable") << hidden.out;

        ASSERT_TRUE(shell.show_window("main"));
        ASSERT_TRUE(shell.focus_window("main"));
        ASSERT_TRUE(probe.report.wait()) << "the page never reported";
        settle(shell);

        const auto info = run_program({"xwininfo", "-name", kTitle});
        ASSERT_EQ(info.exit_code, 0) << info.out;
        EXPECT_EQ(field_after(info.out, "Map State:"), "IsViewable");
        EXPECT_EQ(field_after(info.out, "Width:"), "1280");
        EXPECT_EQ(field_after(info.out, "Height:"), "800");
        const auto screen = run_program({"xwininfo", "-root"});
        const int screen_w = std::stoi(field_after(screen.out, "Width:"));
        const int screen_h = std::stoi(field_after(screen.out, "Height:"));
        EXPECT_EQ(field_after(info.out, "Absolute upper-left X:"), std::to_string((screen_w - 1280) / 2));
        EXPECT_EQ(field_after(info.out, "Absolute upper-left Y:"), std::to_string((screen_h - 800) / 2));

        const auto hints = run_program({"xprop", "-name", kTitle, "WM_NORMAL_HINTS"});
        EXPECT_NE(hints.out.find("program specified minimum size: 800 by 640"), std::string::npos) << hints.out;

        const auto state = shell.window_state("main");
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->visible);
        EXPECT_EQ(state->width, 1280);
        EXPECT_EQ(state->height, 800);

        const std::string id = field_after(info.out, "Window id:").substr(0, field_after(info.out, "Window id:").find(' '));
        const auto shot = e2e::artifacts_folder() / "shell-main-window.png";
        const auto taken = run_program({"import", "-window", id, shot.string()});
        EXPECT_EQ(taken.exit_code, 0);
        const auto size = run_program({"identify", "-format", "%w %h", shot.string()});
        EXPECT_EQ(size.out, "1280 800");

        ASSERT_TRUE(shell.set_window_title("main", "Quorvane · Agente"));
        settle(shell);
        const auto title = run_program({"xprop", "-id", id, "_NET_WM_NAME"});
        EXPECT_NE(title.out.find("\"Quorvane · Agente\""), std::string::npos) << title.out;

        ASSERT_TRUE(shell.hide_window("main"));
        settle(shell);
        const auto gone = run_program({"xwininfo", "-id", id});
        EXPECT_EQ(field_after(gone.out, "Map State:"), "IsUnMapped") << gone.out;
        EXPECT_FALSE(shell.window_state("main")->visible);
      },
      [&]() -> std::expected<void, std::string> {
        const auto state = shell.window_state("main");
        EXPECT_TRUE(state && !state->visible && state->title == kTitle);
        return {};
      });
  EXPECT_EQ(code, 0);
}

TEST(GtkShellE2e, ThePageCallsCommandsAndHearsEventsThroughTheScriptBridge) {
  log::ScopedCapture logs;
  GtkShell shell(e2e_config("page"));
  PageProbe probe;
  probe.shell = &shell;
  shell.set_command_dispatcher([&](CommandCall& call) { return probe.dispatch(call); });
  std::optional<json> report;
  run_driven(shell, [&] {
    ASSERT_TRUE(shell.show_window("main"));
    report = probe.report.wait();
  });
  ASSERT_TRUE(report) << "the page never reported";
  EXPECT_EQ((*report)["result"], (json{{"n", 42}}));
  EXPECT_EQ((*report)["event"], (json{{"from", "back end"}}));
  EXPECT_EQ((*report)["unknown"], "SHELL_UNKNOWN_COMMAND");
  EXPECT_EQ((*report)["inlineRan"], false) << "the content-security policy header was not applied";
  EXPECT_EQ((*report)["app"]["name"], "Quorvane");
  EXPECT_EQ((*report)["app"]["version"], "0.1.44153");
  EXPECT_EQ((*report)["app"]["identifier"], shell.config().identity.identifier);
  EXPECT_EQ(probe.intruder_calls.load(), 0);
  EXPECT_GE(logs.count("shell.page.bad_token"), 1U) << "the foreign frame's message never arrived";
}

TEST(GtkShellE2e, ALaterLaunchHandsItsArgumentsToTheRunningShell) {
  const char* program = std::getenv("QV_SHELL_SECOND_LAUNCH");
  ASSERT_NE(program, nullptr) << "QV_SHELL_SECOND_LAUNCH names the second-launch program";
  ShellConfig config = e2e_config("instance");
  const std::string identifier = config.identity.identifier;
  GtkShell shell(std::move(config));
  Awaited<std::pair<std::vector<std::string>, std::string>> launch;
  Awaited<std::string> links;
  shell.set_second_instance_handler([&](const std::vector<std::string>& args, const std::string& cwd) {
    EXPECT_TRUE(shell.on_main_thread());
    launch.set({args, cwd});
  });
  [[maybe_unused]] const ListenerId id =
      shell.listen(std::string(kDeepLinkEvent), [&](std::string_view payload) { links.set(std::string(payload)); });
  const std::vector<std::string> argv = {program, identifier, "--export-diagnostics", "/tmp/a b/bundle.zip",
                                         "quorvane://inicio"};
  run_driven(shell, [&] {
    const auto later = run_program(argv);
    EXPECT_EQ(later.exit_code, 0) << "3: setup ran in the later launch, 4: run failed";
    const auto got = launch.wait();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, argv);
    EXPECT_EQ(got->second, std::filesystem::current_path().string());
    EXPECT_EQ(links.wait(), R"(["quorvane://inicio"])");
  });
}

}  // namespace
}  // namespace gtk_shell_e2e_test
}  // namespace qv::shell
