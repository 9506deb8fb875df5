// qv/kits_core/checks.cpp - kit targets, ids, slugs, versions, digests and the path rules.
#include "qv/kits_core/checks.hpp"

#include <charconv>
#include <set>
#include <vector>

#include "qv/text/split.hpp"

namespace qv::kits_core {
namespace {

// Pure checks that decide whether ids, slugs, versions, digests and relative paths have the exact
// form a kit may use. Letters and digits are compared as ASCII ranges, so the locale has no effect
// on a result. The single-value checks answer with a bool, an optional value or a reason. The
// check of a whole path list applies the single-path check to each entry, then compares
// lower-cased copies to find repeats, and is the one that builds a KitError.
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

// Only the text before the first dot counts, in upper case, so "con.tar.gz" is reserved while
// "console.txt" is not. COM and LPT need exactly one digit from 1 to 9: "lpt1.txt" is reserved,
// "COM10" is not.
bool is_reserved_name(std::string_view component) {
  const std::string stem = [&] {
    std::string upper;
    for (char c : component.substr(0, component.find('.'))) {
      upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return upper;
  }();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

std::optional<KitTarget> parse_target(std::string_view text) noexcept {
  if (text == "gtav") return KitTarget::Gtav;
  if (text == "fivem") return KitTarget::Fivem;
  if (text == "web") return KitTarget::Web;
  return std::nullopt;
}

std::string_view target_text(KitTarget target) noexcept {
  switch (target) {
    case KitTarget::Gtav:
      return "gtav";
    case KitTarget::Fivem:
      return "fivem";
    case KitTarget::Web:
      return "web";
  }
  // Reached only by a value outside the three enumerators.
  return "web";
}

bool is_game_id(std::string_view text) noexcept {
  constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t g = 0; g < std::size(kGroups); ++g) {
    if (g > 0) {
      if (at >= text.size() || text[at] != '-') return false;
      ++at;
    }
    // substr shortens a group cut off by the end of the text, and the length test then refuses it.
    // So `at` advances only over characters that exist and never passes the end.
    if (!all_lower_hex(text.substr(at, kGroups[g]), kGroups[g])) return false;
    at += kGroups[g];
  }
  return at == text.size();
}

bool is_slug(std::string_view text) noexcept {
  if (text.size() < 3 || text.size() > 64) return false;
  // True while the last character was a letter or digit. This refuses a leading or doubled hyphen
  // inside the loop and a trailing one at the return: "a-b" passes, "a--b" and "ab-" fail.
  bool group_open = false;
  for (char c : text) {
    if (c == '-') {
      if (!group_open) return false;
      group_open = false;
    } else if ((c >= 'a' && c <= 'z') || is_digit(c)) {
      group_open = true;
    } else {
      return false;
    }
  }
  return group_open;
}

bool is_sha256_hex(std::string_view text) noexcept { return all_lower_hex(text, 64); }
bool is_git_commit(std::string_view text) noexcept { return all_lower_hex(text, 40); }

std::optional<std::array<std::uint64_t, 3>> parse_kit_version(std::string_view text) noexcept {
  if (text.size() > 32) return std::nullopt;
  std::array<std::uint64_t, 3> numbers{};
  std::size_t index = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // The index test comes before the write below, so a fourth part cannot run past the array.
    // "1.10.0" gives {1, 10, 0}; "1.02.0" and "1.2." fail here.
    if (index >= numbers.size() || part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    for (char c : part) {
      if (!is_digit(c)) return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), numbers[index]);
    // Digits alone can still exceed 64 bits, which from_chars reports as an error.
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    ++index;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (index != numbers.size()) return std::nullopt;
  return numbers;
}

// The order of the checks decides which reason is reported. Each component rule runs over the
// whole path before the next starts, so "../a//b" is Empty, not DotSegment. "C:x" is not Absolute,
// but its colon makes it BadChar.
std::optional<PathReason> check_kit_path(std::string_view path) noexcept {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return PathReason::Absolute;
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
    return PathReason::Absolute;
  }
  if (path.size() > kMaxPathBytes) return PathReason::TooLong;
  const std::vector<std::string_view> components = text::split(path, '/');
  for (std::string_view component : components) {
    if (component.empty()) return PathReason::Empty;
  }
  for (std::string_view component : components) {
    if (component == "." || component == "..") return PathReason::DotSegment;
  }
  for (char c : path) {
    if (!is_ascii_letter(c) && !is_digit(c) && c != '-' && c != '.' && c != '_' && c != '/') return PathReason::BadChar;
  }
  for (std::string_view component : components) {
    if (is_reserved_name(component)) return PathReason::ReservedName;
  }
  if (components.size() > kMaxPathComponents) return PathReason::TooDeep;
  return std::nullopt;
}

std::expected<void, KitError> check_kit_paths(std::span<const std::string> paths) {
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    if (auto reason = check_kit_path(path)) return std::unexpected(KitError::invalid_path(path, *reason));
    // "Data/a.txt" and "data/A.txt" count as duplicates, since they would be one file where case
    // is ignored. The error names the later path in its own spelling.
    if (!seen.insert(ascii_lower(path)).second) {
      return std::unexpected(KitError::invalid_path(path, PathReason::Duplicate));
    }
  }
  return {};
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qv::kits_core
