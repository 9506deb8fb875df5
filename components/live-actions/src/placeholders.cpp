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

// The member holding a canonical variable name's value, or null for any other text.
const std::string TemplateValues::*variable_member(std::string_view name) {
  if (name == "nickname") return &TemplateValues::nickname;
  if (name == "unique_id") return &TemplateValues::unique_id;
  if (name == "gift_name") return &TemplateValues::gift_name;
  if (name == "gift_count") return &TemplateValues::gift_count;
  if (name == "diamonds") return &TemplateValues::diamonds;
  if (name == "comment") return &TemplateValues::comment;
  if (name == "likes") return &TemplateValues::likes;
  return nullptr;
}

// Reads the text as filling does: `literal(run)` for each stretch that is copied as it stands,
// `variable(member)` for each "{{name}}" of the seven names, in text order.
template <class Literal, class Variable>
void scan_template(std::string_view text, Literal&& literal, Variable&& variable) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "{{") == 0) {
      const std::size_t close = text.find("}}", i + 2);
      if (close != std::string_view::npos) {
        if (const auto member = variable_member(text.substr(i + 2, close - i - 2))) {
          if (i > run) literal(text.substr(run, i - run));
          variable(member);
          i = close + 2;
          run = i;
          continue;
        }
      }
    }
    ++i;
  }
  if (text.size() > run) literal(text.substr(run));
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
  scan_template(
      text, [&out](std::string_view run) { out += run; },
      [&out, &values](const std::string TemplateValues::*member) { out += values.*member; });
  return out;
}

TemplateText::TemplateText(std::string_view text) {
  scan_template(
      text,
      [this](std::string_view run) {
        pieces_.push_back(Piece{static_cast<std::uint32_t>(literals_.size()), static_cast<std::uint32_t>(run.size())});
        literals_ += run;
      },
      [this](const std::string TemplateValues::*member) {
        pieces_.push_back(Piece{0, 0, member});
        has_variable_ = true;
      });
}

void TemplateText::fill(const TemplateValues& values, std::string& out) const {
  if (pieces_.size() == 1 && pieces_[0].variable != nullptr) {  // the usual text: one variable alone
    out = values.*pieces_[0].variable;
    return;
  }
  std::size_t size = 0;
  for (const Piece& piece : pieces_) size += piece.variable == nullptr ? piece.size : (values.*piece.variable).size();
  out.clear();
  out.reserve(size);
  for (const Piece& piece : pieces_) {
    if (piece.variable == nullptr) {
      out.append(literals_, piece.offset, piece.size);
    } else {
      out += values.*piece.variable;
    }
  }
}

bool has_template_variable(std::string_view text) {
  for (std::size_t open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open + 1)) {
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return false;
    if (variable_member(text.substr(open + 2, close - open - 2)) != nullptr) return true;
  }
  return false;
}

}  // namespace qv::live_actions
