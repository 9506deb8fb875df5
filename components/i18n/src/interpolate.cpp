// qv/i18n/interpolate.cpp - placeholder replacement, one left-to-right scan.
#include "qv/i18n/interpolate.hpp"

namespace qv::i18n {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

const Var* find_var(std::span<const Var> vars, std::string_view name) {
  for (const Var& var : vars) {
    if (var.name == name) return &var;
  }
  return nullptr;
}

}  // namespace

std::string interpolate(std::string_view text, std::span<const Var> vars) {
  if (vars.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(kOpen, at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    const std::size_t end = close + kClose.size();
    out.append(text.substr(at, open - at));
    const Var* var = find_var(vars, trimmed(text.substr(open + kOpen.size(), close - open - kOpen.size())));
    if (var != nullptr) {
      out.append(var->value);
    } else {
      out.append(text.substr(open, end - open));
    }
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

std::string interpolate(std::string_view text, std::initializer_list<Var> vars) {
  return interpolate(text, std::span<const Var>(vars.begin(), vars.size()));
}

}  // namespace qv::i18n
