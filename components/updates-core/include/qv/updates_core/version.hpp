// qv/updates_core/version.hpp - dotted versions of three unsigned 64-bit numbers and their order.
//
// `parse_triple` is strict: exactly three full-stop separated parts of ASCII digits that fit in
// 64 bits; no trimming, no "v" prefix, no suffix. `parse_version` is the form for minimum versions
// sent by the server: it also refuses 0.0.0.
//
// Lives on: any thread (pure functions, plain values).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::updates_core {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  friend auto operator<=>(const Version&, const Version&) = default;
};

// One or more ASCII digits and nothing else, within 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_version_part(std::string_view text) noexcept;
[[nodiscard]] std::optional<Version> parse_triple(std::string_view text) noexcept;
// `parse_triple`, with 0.0.0 counted as no version.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text) noexcept;

// "major.minor.patch" in decimal.
[[nodiscard]] std::string to_string(const Version& version);

}  // namespace qv::updates_core
