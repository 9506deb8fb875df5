// diagnostics/os_release.cpp - KEY=value lines with shell-style quoting.
#include "diagnostics/os_release.hpp"

#include <algorithm>

namespace qv::app::diagnostics {
namespace {

// Parses os-release text into a map in one pass. parse_os_release cuts off a line at a time, trims
// it, checks the name with is_key and stores the value after unquoted has removed its quotes.
// Lines that do not fit are skipped, so parsing reports no errors.
constexpr std::string_view kSpace = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    // Backslashes have no special meaning in single quotes, so the inside is copied as it is.
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  const std::string_view inner = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // Only the four listed characters can be escaped: a\$b becomes a$b, while a\nb keeps its
    // backslash.
    const bool escape = inner[i] == '\\' && i + 1 < inner.size() &&
                        std::string_view("\"\\$`").find(inner[i + 1]) != std::string_view::npos;
    if (escape) ++i;
    out += inner[i];
  }
  return out;
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_os_release(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // Advances before the checks below, because their continue would otherwise repeat the same
    // line forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    // Spaces around the sign are not trimmed, so "ID =x" is skipped for the space in its key.
    if (!is_key(key)) continue;
    values.insert_or_assign(std::string(key), unquoted(line.substr(equals + 1)));
  }
  return values;
}

}  // namespace qv::app::diagnostics
