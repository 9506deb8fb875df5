// tests/e2e/policy_e2e_test.cpp - the content-security policy and the capability in a real window.
//
// A GtkShell built from the application context shows a probe page on Xvfb. The page tries what
// the policy allows (its own inline script, whose hash the build computed from the page,
// WebAssembly, a "data:" image, a CDN image, a loopback frame) and what it refuses (a fetch to the
// cloud API, a script of another origin, a frame of another origin, an inline script and an event
// handler attribute injected into the page), then calls a shell operation the window lacks and one
// it has, and reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "qv/shell/gtk_shell.hpp"
#include "shell/config/app_context.hpp"
#include "shell/config/command_guard.hpp"
#include "tests/e2e_page_files.hpp"
#include "tests/e2e_page_scripts.hpp"

namespace qv::app::shell_config {
namespace policy_e2e_test {
namespace {

using nlohmann::json;

bool violated(const json& violations, std::string_view directive, std::string_view blocked_prefix) {
  for (const json& v : violations) {
    const std::string name = v.value("directive", "");
    if ((name == directive || name.starts_with(std::string(directive) + "-")) &&
        v.value("blocked", "").starts_with(blocked_prefix)) {
      return true;
    }
  }
  return false;
}

TEST(PolicyE2e, ThePageGetsWhatThePolicyAndTheCapabilityAllowAndNothingElse) {
  BuildSettings settings = build_settings();
  settings.cloud_api_host = "api.example.com";
  settings.cdn_host = "cdn.example.com";
  settings.overlay_cdn_host = "overlays.example.com";
  settings.start_page_script_hashes.assign(testing::e2e_page_script_hashes().begin(),
                                           testing::e2e_page_script_hashes().end());
  ASSERT_EQ(settings.start_page_script_hashes.size(), 1U);
  auto context = build_app_context(make_app_config(settings), testing::e2e_page_files());
  ASSERT_TRUE(context) << context.error().message();
  qv::shell::ShellConfig config = make_shell_config(*context, {"quorvane-agent"});
  config.identity.identifier += ".e2e." + std::to_string(::getpid());

  std::promise<json> reported;
  std::future<json> report_future = reported.get_future();
  qv::shell::CommandDispatcher table = [&](qv::shell::CommandCall& call) {
    if (call.name() == "e2e_ping") {
      call.resolve("null");
      return true;
    }
    if (call.name() == "e2e_report") {
      reported.set_value(json::parse(call.args_json()));
      call.resolve("null");
      return true;
    }
    return false;
  };
  qv::shell::GtkShell shell(std::move(config));
  shell.set_command_dispatcher(guard_commands(context->permissions, table));
  std::optional<json> report;
  std::thread driver;
  const auto result = shell.run([&]() -> std::expected<void, std::string> {
    driver = std::thread([&] {
      EXPECT_TRUE(shell.show_window("main"));
      if (report_future.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        report = report_future.get();
      }
      shell.request_exit(0);
    });
    return {};
  });
  if (driver.joinable()) {
    driver.join();
  }
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_TRUE(report) << "the page never reported";
  const json& violations = (*report)["violations"];
  EXPECT_EQ((*report)["inlineRan"], true);
  EXPECT_EQ((*report)["wasm"], "compiled");
  EXPECT_EQ((*report)["dataImage"], "load");
  EXPECT_EQ((*report)["cloudFetch"], "refused");
  EXPECT_EQ((*report)["foreignScript"], "error");
  EXPECT_EQ((*report)["injectedScript"], "refused");
  EXPECT_EQ((*report)["handlerAttribute"], "refused");
  EXPECT_TRUE(violated(violations, "connect-src", "https://api.example.com")) << violations.dump();
  EXPECT_TRUE(violated(violations, "script-src", "https://cdn.example.com")) << violations.dump();
  EXPECT_TRUE(violated(violations, "frame-src", "https://foreign.example.org")) << violations.dump();
  EXPECT_TRUE(violated(violations, "script-src", "inline")) << violations.dump();
  EXPECT_FALSE(violated(violations, "img-src", "")) << violations.dump();
  EXPECT_FALSE(violated(violations, "frame-src", "http://127.0.0.1")) << violations.dump();
  EXPECT_EQ((*report)["shellShow"], "SHELL_NOT_ALLOWED");
  EXPECT_EQ((*report)["shellTitle"], "SHELL_UNKNOWN_COMMAND");
  EXPECT_EQ((*report)["appCommand"], "ok");
}

}  // namespace
}  // namespace policy_e2e_test
}  // namespace qv::app::shell_config
