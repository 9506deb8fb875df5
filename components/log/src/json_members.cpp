// qv/log/json_members.cpp - one scan over a text for "key": value pairs whose key is a secret.
#include "json_members.hpp"

#include <cstddef>

#include "qv/log/redacting_recorder.hpp"

namespace qv::log::detail {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// `open` is at a '"'; the position after the closing '"' (or the end of the text).
std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The end of the JSON value that starts at `at`: a string, a balanced object or array (strings
// inside skipped), or a literal up to the next delimiter.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = string_end(text, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  std::size_t i = at;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !is_space(text[i])) ++i;
  return i;
}

}  // namespace

std::string redact_json_members(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t i = 0;
  while ((i = text.find('"', i)) != std::string_view::npos) {
    const std::size_t key_end = string_end(text, i);
    const std::size_t colon = skip_space(text, key_end);
    if (colon >= text.size() || text[colon] != ':') {
      i = key_end;
      continue;
    }
    const std::string_view key = text.substr(i + 1, key_end - i - 2);
    const std::size_t value = skip_space(text, colon + 1);
    if (!is_sensitive_field_name(key)) {
      i = value;  // the value is scanned too: it may be an object holding secret members
      continue;
    }
    const std::size_t end = value_end(text, value);
    out.append(text.substr(copied, value - copied));
    out += '"';
    out += kRedacted;
    out += '"';
    copied = end;
    i = end;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace qv::log::detail
