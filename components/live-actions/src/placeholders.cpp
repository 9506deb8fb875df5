// qv/live_actions/placeholders.cpp - placeholder normalisation and template filling.
#include "qv/live_actions/placeholders.hpp"

#include <array>
#include <optional>
#include <utility>

#include "qv/text/unicode.hpp"

namespace qv::live_actions {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAliases = {{
    {"nickname", "nickname"},
    {"unique_id", "unique_id"},
    {"gift_name", "gift_name"},
    {"gift_count", "gift_count"},
    {"diamonds", "diamonds"},
    {"comment", "comment"},
    {"likes", "likes"},
    {"nombre", "nickname"},
    {"regalo", "gift_name"},
    {"cantidad", "gift_count"},
    {"comentario", "comment"},
}};

std::optional<std::string_view> canonical_name(std::string_view written) {
  for (const auto& [alias, canonical] : kAliases) {
    if (alias == written) return canonical;
  }
  return std::nullopt;
}

// The value of a canonical variable name, or none for any other text.
const std::string* variable_value(std::string_view name, const TemplateValues& values) {
  if (name == "nickname") return &values.nickname;
  if (name == "unique_id") return &values.unique_id;
  if (name == "gift_name") return &values.gift_name;
  if (name == "gift_count") return &values.gift_count;
  if (name == "diamonds") return &values.diamonds;
  if (name == "comment") return &values.comment;
  if (name == "likes") return &values.likes;
  return nullptr;
}

}  // namespace

std::string normalize_placeholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      const std::size_t close = text.find("}}", i + 2);
      if (close == std::string_view::npos) {
        out += text.substr(i);
        break;
      }
      out += text.substr(i, close + 2 - i);
      i = close + 2;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    if (close != std::string_view::npos) {
      const std::string name = text::to_lower(text::trim(text.substr(i + 1, close - i - 1)));
      if (const auto canonical = canonical_name(name)) {
        out += "{{";
        out += *canonical;
        out += "}}";
        i = close + 1;
        continue;
      }
    }
    out += '{';
    ++i;
  }
  return out;
}

std::string fill_template(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "{{") == 0) {
      const std::size_t close = text.find("}}", i + 2);
      if (close != std::string_view::npos) {
        if (const std::string* value = variable_value(text.substr(i + 2, close - i - 2), values)) {
          out += *value;
          i = close + 2;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

bool has_template_variable(std::string_view text) {
  const TemplateValues none;
  for (std::size_t open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open + 1)) {
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return false;
    if (variable_value(text.substr(open + 2, close - open - 2), none) != nullptr) return true;
  }
  return false;
}

}  // namespace qv::live_actions
