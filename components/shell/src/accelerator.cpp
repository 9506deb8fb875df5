// qv/shell/accelerator.cpp - shortcut text conversion.
#include "accelerator.hpp"

#include <vector>

namespace qv::shell {
namespace {

// Turns a menu shortcut into GTK's accelerator text by splitting it at "+", mapping each part but
// the last to a bracketed modifier, and appending the last part as the key. Letter folding here is
// plain ASCII, so the result does not depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Expects a part that is already lower-cased. The returned views point at string literals, so they
// stay valid after `part` is gone.
std::optional<std::string_view> modifier(const std::string& part) {
  if (part == "cmd" || part == "command" || part == "cmdorctrl" || part == "commandorcontrol" || part == "ctrl" ||
      part == "control") {
    return "<Control>";
  }
  if (part == "shift") {
    return "<Shift>";
  }
  if (part == "alt" || part == "option") {
    return "<Alt>";
  }
  if (part == "super" || part == "meta") {
    return "<Super>";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view shortcut) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is pushed too: "CmdOrCtrl+Q" gives
  // "CmdOrCtrl" and "Q", and later "<Control>q". An empty shortcut gives one empty part.
  for (std::size_t i = 0; i <= shortcut.size(); ++i) {
    if (i == shortcut.size() || shortcut[i] == '+') {
      parts.push_back(shortcut.substr(start, i - start));
      start = i + 1;
    }
  }
  // Also rejects a trailing "+", so "Ctrl++" yields nothing and the plus sign cannot be written as
  // the key itself.
  if (parts.empty() || parts.back().empty()) {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto mod = modifier(lower(parts[i]));
    if (!mod) {
      return std::nullopt;
    }
    out += *mod;
  }
  const std::string_view key = parts.back();
  // Only one-character keys are folded; longer key names such as "F5" keep their case and are
  // passed on unchecked.
  out += key.size() == 1 ? lower(key) : std::string(key);
  return out;
}

}  // namespace qv::shell
