// tests/e2e/driven_shell.cpp - the e2e configuration and the main-thread / driver-thread split.
#include "e2e/driven_shell.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "e2e/test_assets.hpp"

namespace qv::shell::e2e {

ShellConfig e2e_config(const std::string& name) {
  ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.e2e." + name + "." + std::to_string(::getpid()), "0.1.44153"};
  config.main_window = {"main", kTitle, 1280, 800, 800, 640, "/index.html"};
  config.content_security_policy = test_policy();
  config.assets = test_assets();
  config.deep_link_schemes = {"quorvane"};
  config.args = {"/opt/quorvane/quorvane-agent"};
  return config;
}

int run_driven(GtkShell& shell, std::function<void()> driver, SetupStep setup) {
  std::thread thread;
  const auto result = shell.run([&]() -> std::expected<void, std::string> {
    if (setup) {
      if (auto done = setup(); !done) {
        return done;
      }
    }
    thread = std::thread([&] {
      driver();
      shell.request_exit(0);
    });
    return {};
  });
  if (thread.joinable()) {
    thread.join();
  }
  EXPECT_TRUE(result) << (result ? "" : result.error().message());
  return result.value_or(-1);
}

void settle(ShellHost& shell) {
  for (int trip = 0; trip < 2; ++trip) {
    ASSERT_TRUE(shell.set_app_menu(shell.default_app_menu(), {}));
  }
}

std::filesystem::path artifacts_folder() {
  const char* folder = std::getenv("QV_SHELL_E2E_ARTIFACTS");
  std::filesystem::path path = folder != nullptr ? folder : "test-artifacts";
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace qv::shell::e2e
