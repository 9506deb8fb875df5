// tests/e2e/second_launch.cpp - a later launch of a GTK shell, for the single-instance test.
//
// Usage: qv_shell_second_launch <identifier> [arguments...]. Builds a GtkShell for application
// <identifier> with its whole argument list and runs it. Another instance holds the name, so run
// hands the arguments over and returns 0 without setup. Exit 3 means setup ran (nothing was
// forwarded), 4 that run failed.
#include <cstdio>
#include <string>
#include <vector>

#include "qv/shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <identifier> [arguments...]\n", argv[0]);
    return 2;
  }
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", argv[1], "0.1.44153"};
  config.main_window.title = "Quorvane (second launch)";
  config.deep_link_schemes = {"quorvane"};
  config.args.assign(argv, argv + argc);
  qv::shell::GtkShell shell(std::move(config));
  bool setup_ran = false;
  const auto result = shell.run([&]() -> std::expected<void, std::string> {
    setup_ran = true;
    shell.request_exit(0);
    return {};
  });
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 4;
  }
  return setup_ran ? 3 : *result;
}
