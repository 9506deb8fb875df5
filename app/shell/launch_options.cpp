// shell/launch_options.cpp - reading the two command-line flags.
#include "shell/launch_options.hpp"

#include <string_view>

namespace qv::app::shell {
namespace {

// Reads the arguments in one pass from left to right, where a later flag acts on what earlier ones
// left in the options.
constexpr std::string_view kMinimized = "--minimized";
constexpr std::string_view kExport = "--export-diagnostics";
constexpr std::string_view kExportGlued = "--export-diagnostics=";

}  // namespace

LaunchOptions parse_launch_options(std::span<const std::string> args) {
  LaunchOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kMinimized) {
      options.minimized = true;
    } else if (arg == kExport) {
      if (i + 1 < args.size()) {
        // Moving `i` on keeps the destination from being read as a flag: "--export-diagnostics
        // --minimized" exports to "--minimized" and leaves `minimized` false.
        options.export_diagnostics = args[++i];
      } else {
        options.export_diagnostics.reset();
      }
    } else if (arg.starts_with(kExportGlued)) {
      // With nothing after the "=", this stores an empty text, not an absent one.
      options.export_diagnostics = arg.substr(kExportGlued.size());
    }
  }
  return options;
}

std::optional<std::string> export_destination(std::span<const std::string> args) {
  return parse_launch_options(args).export_diagnostics;
}

}  // namespace qv::app::shell
