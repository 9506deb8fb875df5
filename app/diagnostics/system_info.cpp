// diagnostics/system_info.cpp - the Linux snapshot from os-release and uname.
#include "diagnostics/system_info.hpp"

#include "diagnostics/os_release.hpp"
#include "diagnostics/os_requirements.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::diagnostics {
namespace {

// The processor this build runs on, when uname cannot tell.
constexpr const char* kBuildArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
    "unknown";
#endif

// Fills a SystemInfo by asking the probe for one fact after another and putting a fallback where
// an answer is missing, so the caller gets a usable snapshot and no error. The os-release text
// becomes a map that is read through a lookup treating an absent key and an empty value alike, so
// a release file with a blank NAME still shows "Linux".
std::optional<std::string> non_empty(const std::map<std::string, std::string, std::less<>>& values,
                                     std::string_view key) {
  const auto it = values.find(key);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace

SystemInfo system_info(SystemProbe& probe) {
  SystemInfo info;
  info.os_family = "linux";
  const std::optional<std::string> release_text = probe.os_release();
  const auto release = parse_os_release(release_text.value_or(""));
  info.os_name = non_empty(release, "NAME").value_or("Linux");
  info.os_display_version = non_empty(release, "VERSION_ID");
  if (!info.os_display_version) info.os_display_version = non_empty(release, "BUILD_ID");
  const std::optional<KernelFacts> kernel = probe.kernel();
  // An empty machine name counts as no answer, just like a failed call.
  info.arch = kernel && !kernel->machine.empty() ? kernel->machine : kBuildArch;
  info.webview2_version = probe.web_engine_version();
  if (const std::optional<std::filesystem::path> chrome = probe.find_chrome()) {
    info.chrome_path = log::to_redacted_string(*chrome);
  }
  // Must stay last, since the check reads the fields filled above.
  info.meets_requirements = meets_os_requirements(info).empty();
  return info;
}

}  // namespace qv::app::diagnostics
