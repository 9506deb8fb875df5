// shell/launch_options.hpp - what the command line asks of this launch.
//
// Two flags are understood, byte for byte and case-sensitive: "--minimized", and
// "--export-diagnostics" with a destination, either as the next argument (consumed whatever it
// says) or glued on as "--export-diagnostics=<destination>" (which may be empty). A later
// destination replaces an earlier one; a final "--export-diagnostics" with nothing after it
// clears it. Everything else is ignored. The first argument, the program's path, is never read.
//
// Lives on: any thread (pure functions over plain values).
#pragma once

#include <optional>
#include <span>
#include <string>

namespace qv::app::shell {

struct LaunchOptions {
  std::optional<std::string> export_diagnostics;  // present but empty is a valid request
  bool minimized = false;

  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// `args` is the whole argument list, program path first.
[[nodiscard]] LaunchOptions parse_launch_options(std::span<const std::string> args);

// The export destination a later launch asks for: the same rules for "--export-diagnostics",
// every other argument ignored ("--minimized" included).
[[nodiscard]] std::optional<std::string> export_destination(std::span<const std::string> args);

}  // namespace qv::app::shell
