// diagnostics/os_requirements.cpp - the supported-system rules and their problems.
#include "diagnostics/os_requirements.hpp"

#include <algorithm>
#include <limits>

#include "problems/problem_center.hpp"

namespace qv::app::diagnostics {
namespace {

// Decides whether a machine is supported and passes the verdict on as problems.
// meets_os_requirements asks supported_os first and looks at Chrome only when that succeeds;
// parse_major_version serves the macOS rule. apply_requirement_verdict then brings the problem
// centre in line with the verdict.
constexpr std::uint32_t kOldestMacosMajor = 12;
constexpr std::uint32_t kOldestWindowsBuild = 10240;
constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

bool supported_os(const SystemInfo& info) {
  if (info.os_family == "macos") {
    if (info.arch != "x86_64" && info.arch != "aarch64") return false;
    if (!info.os_display_version) return false;
    const std::optional<std::uint32_t> major = parse_major_version(*info.os_display_version);
    return major && *major >= kOldestMacosMajor;
  }
  if (info.os_family == "linux") {
    return info.arch == "x86_64" && info.os_display_version.has_value();
  }
  // Every family not handled above ends here, and a missing build number counts as unsupported.
  return info.arch == "x86_64" && info.os_build && *info.os_build >= kOldestWindowsBuild;
}

}  // namespace

std::optional<std::uint32_t> parse_major_version(std::string_view version) {
  const std::size_t first = version.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return std::nullopt;
  version = version.substr(first, version.find_last_not_of(kWhiteSpace) - first + 1);
  // Without a dot the whole text is the piece; "14.4.1" gives "14".
  std::string_view piece = version.substr(0, version.find('.'));
  // Drops a single sign, so "++1" still fails at the digit check.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
    // 4294967296 is the first number refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<problems::ProblemKind> meets_os_requirements(const SystemInfo& info) {
  if (!supported_os(info)) return {problems::ProblemKind::UnsupportedOs};
  if (!info.chrome_path) return {problems::ProblemKind::ChromeNotFound};
  return {};
}

// Walks both known kinds rather than the verdict, so a problem raised earlier is cleared once the
// verdict no longer holds it.
void apply_requirement_verdict(problems::ProblemCenter& center, std::span<const problems::ProblemKind> verdict) {
  for (const problems::ProblemKind kind :
       {problems::ProblemKind::UnsupportedOs, problems::ProblemKind::ChromeNotFound}) {
    if (std::ranges::find(verdict, kind) != verdict.end()) {
      center.raise(kind);
    } else {
      center.clear(kind);
    }
  }
}

}  // namespace qv::app::diagnostics
