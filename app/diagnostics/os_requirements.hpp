// diagnostics/os_requirements.hpp - whether the machine meets the agent's requirements.
//
// The verdict holds at most one problem: "unsupported_os" when the system is not supported
// (whatever Chrome's state), else "chrome_not_found" when no Chrome was found, else nothing.
// Supported systems, by `os_family`:
//   "macos":  arch "x86_64" or "aarch64", and a display version whose first piece (before the
//             first ".", after trimming; an optional leading "+") is a decimal number of at most
//             32 bits that is at least 12 ("11.7.10" fails, "12", "+13.1" and "14.4.1" pass,
//             "12a.1" and "" fail);
//   "linux":  arch "x86_64" and an identified release (a display version from os-release);
//   others (Windows): arch "x86_64" and a build of at least 10240.
//
// Lives on: any thread (pure functions, apart from the problem centre's own locking).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/system_info.hpp"
#include "problems/problem.hpp"

namespace qv::app::problems {
class ProblemCenter;
}

namespace qv::app::diagnostics {

[[nodiscard]] std::vector<problems::ProblemKind> meets_os_requirements(const SystemInfo& info);

// The first piece of a version text as a number, by the rule above; nullopt when it does not parse.
[[nodiscard]] std::optional<std::uint32_t> parse_major_version(std::string_view version);

// Start-up: raises "unsupported_os" when the verdict holds it and clears it otherwise, then the
// same for "chrome_not_found"; both without detail.
void apply_requirement_verdict(problems::ProblemCenter& center, std::span<const problems::ProblemKind> verdict);

}  // namespace qv::app::diagnostics
