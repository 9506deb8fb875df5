// shell/config/semantic_version.hpp - the program's version as major.minor.patch numbers.
//
// Lives on: any thread (plain values, pure function).
// Errors: qv::app::shell_config::Error (Code::InvalidVersion).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "shell/config/error.hpp"

namespace qv::app::shell_config {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

// Three decimal numbers joined by "."; no sign, no leading zero (except "0" itself), no
// pre-release or build suffix: "0.1.44153".
[[nodiscard]] std::expected<SemanticVersion, Error> parse_semantic_version(std::string_view text);

}  // namespace qv::app::shell_config
