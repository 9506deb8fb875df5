// capture/runner/unique_id.cpp - handle normalisation.
#include "capture/runner/unique_id.hpp"

#include <algorithm>

namespace qv::app::capture {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_handle_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

}  // namespace

bool is_handle(std::string_view text) {
  return text.size() >= 2 && text.size() <= 24 && std::ranges::all_of(text, is_handle_char);
}

std::optional<std::string> normalize_unique_id(std::string_view typed) {
  while (!typed.empty() && is_space(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && is_space(typed.back())) typed.remove_suffix(1);
  if (typed.starts_with('@')) typed.remove_prefix(1);
  if (!is_handle(typed)) return std::nullopt;
  return std::string(typed);
}

}  // namespace qv::app::capture
