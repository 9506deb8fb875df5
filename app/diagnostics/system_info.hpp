// diagnostics/system_info.hpp - one snapshot of the machine the agent runs on.
//
// On Linux the family is "linux", the name and version come from the os-release file (NAME, then
// VERSION_ID or, for rolling releases, BUILD_ID) and the architecture from uname(2). The web
// engine's version and the Chrome path come from the probe; the Chrome path is shown with the
// user's folders replaced. `meets_requirements` is true exactly when `meets_os_requirements`
// reports nothing. The JSON form keeps the declared key order.
//
// Lives on: any thread (plain value); `system_info` blocks (run it on the blocking pool).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "diagnostics/system_probe.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::diagnostics {

struct SystemInfo {
  std::string os_family;                          // "linux", "macos", "windows"
  std::string os_name;                            // "Debian GNU/Linux", "macOS"
  std::optional<std::string> os_display_version;  // "12", "14.4.1"
  std::optional<std::uint32_t> os_build;          // Windows build number; null elsewhere
  std::string arch;                               // "x86_64", "aarch64"
  std::optional<std::string> webview2_version;    // the web engine's version
  std::optional<std::string> chrome_path;         // redacted
  bool meets_requirements = false;

  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};

constexpr auto json_shape(std::type_identity<SystemInfo>) {
  return json::record<SystemInfo>(
      "SystemInfo", json::field("os_family", &SystemInfo::os_family), json::field("os_name", &SystemInfo::os_name),
      json::field("os_display_version", &SystemInfo::os_display_version),
      json::field("os_build", &SystemInfo::os_build), json::field("arch", &SystemInfo::arch),
      json::field("webview2_version", &SystemInfo::webview2_version),
      json::field("chrome_path", &SystemInfo::chrome_path),
      json::field("meets_requirements", &SystemInfo::meets_requirements));
}

// Reads the facts in this order: os-release, uname, web engine, Chrome; then the requirement
// check. Never fails: what cannot be read is null ("Linux" as the name, the build's own
// processor as the architecture).
[[nodiscard]] SystemInfo system_info(SystemProbe& probe);

}  // namespace qv::app::diagnostics
