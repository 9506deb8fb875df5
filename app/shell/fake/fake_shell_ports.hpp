// shell/fake/fake_shell_ports.hpp - windows, opener, exit and restart that record what they were
// asked, and an exit hook and a quit guard that add nothing, for tests.
//
// Lives on: the test's thread (no locking).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/quit_ports.hpp"
#include "shell/url_opener.hpp"
#include "shell/window_port.hpp"

namespace qv::app::shell {

class FakeWindows final : public WindowPort {
 public:
  bool main_exists = true;
  std::set<std::string> failing_steps;  // "unminimize", "show" or "focus"
  std::vector<std::string> calls;       // "unminimize main", "show main", "focus main", in order

  [[nodiscard]] bool has_window(std::string_view label) override { return main_exists && label == kMainWindow; }
  [[nodiscard]] std::expected<void, std::string> unminimize(std::string_view label) override {
    return step("unminimize", label);
  }
  [[nodiscard]] std::expected<void, std::string> show(std::string_view label) override { return step("show", label); }
  [[nodiscard]] std::expected<void, std::string> focus(std::string_view label) override { return step("focus", label); }

 private:
  std::expected<void, std::string> step(const std::string& name, std::string_view label) {
    calls.push_back(name + " " + std::string(label));
    if (failing_steps.contains(name)) return std::unexpected(name + " failed");
    return {};
  }
};

class FakeUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> failure;  // when set, every call fails with this text
  std::vector<std::string> opened;

  [[nodiscard]] std::expected<void, std::string> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

class FakeAppExit final : public AppExit {
 public:
  std::vector<int> requested;  // exit codes, in call order

  void request_exit(int code) override { requested.push_back(code); }
};

class FakeAppRestart final : public AppRestart {
 public:
  std::vector<std::filesystem::path> requested;  // programs, in call order

  void request_restart(std::filesystem::path executable) override { requested.push_back(std::move(executable)); }
};

// No update work on quit: asks the shell to exit with code 0.
class ImmediateExit final : public ExitHook {
 public:
  explicit ImmediateExit(AppExit& exit) : exit_(exit) {}
  void spawn_exit_task() override { exit_.request_exit(0); }

 private:
  AppExit& exit_;
};

// No unsaved-changes guard: every quit goes on to the exit hook.
class UnguardedQuit final : public QuitGuard {
 public:
  explicit UnguardedQuit(ExitHook& hook) : hook_(hook) {}
  void on_quit_requested() override { hook_.spawn_exit_task(); }

 private:
  ExitHook& hook_;
};

}  // namespace qv::app::shell
