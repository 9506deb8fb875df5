// qv/updates_core/version.cpp - parsing and printing dotted versions.
#include "qv/updates_core/version.hpp"

#include <charconv>

#include <fmt/format.h>

namespace qv::updates_core {

// Turns dotted text into a Version and back. parse_version calls parse_triple, which cuts the text
// at its dots and hands the pieces to parse_version_part. An empty optional from one step becomes
// the result of the step above it, so a half-read version never gets out.
std::optional<std::uint64_t> parse_version_part(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    // Leading zeros pass, so "01" reads as 1 and two different texts can give equal versions.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 18446744073709551616 is one above the 64-bit maximum, and
  // from_chars reports it as an error.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Version> parse_triple(std::string_view text) noexcept {
  std::optional<std::uint64_t> parts[3];
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.', start);
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    parts[i] = parse_version_part(text.substr(start, last ? std::string_view::npos : dot - start));
    if (!parts[i]) return std::nullopt;
    start = dot + 1;
  }
  return Version{*parts[0], *parts[1], *parts[2]};
}

std::optional<Version> parse_version(std::string_view text) noexcept {
  const auto version = parse_triple(text);
  if (!version || *version == Version{}) return std::nullopt;
  return version;
}

std::string to_string(const Version& version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

}  // namespace qv::updates_core
