// qv/live_actions/placeholders.hpp - template variables inside spoken and typed texts.
//
// Rule texts name event values in double braces ("Gracias {{nickname}}"). Streamers may write a
// single-brace form, also with Spanish names ("{nombre}"); `normalize_placeholders` rewrites
// those to the canonical double-brace form once, at compile time, and `fill_template` replaces
// the canonical names with an event's values when a rule fires.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/container/small_vector.hpp>

namespace qv::live_actions {

// Single-brace names (trimmed, lower-cased) of the alias table become "{{canonical}}": nickname,
// unique_id, gift_name, gift_count, diamonds, comment, likes, and nombre -> nickname, regalo ->
// gift_name, cantidad -> gift_count, comentario -> comment. Double-brace spans are copied as they
// are; unknown or unclosed names stay as typed.
[[nodiscard]] std::string normalize_placeholders(std::string_view text);

// The values of the seven variables for one event; numbers in decimal, absent values empty.
struct TemplateValues {
  std::string nickname;
  std::string unique_id;
  std::string gift_name;
  std::string gift_count;
  std::string diamonds;
  std::string comment;
  std::string likes;
};

// Replaces every "{{name}}" whose name is exactly one of the seven; anything else is copied.
[[nodiscard]] std::string fill_template(std::string_view text, const TemplateValues& values);

// A text read once for its template variables, for a text filled again and again: filling it
// then only joins its pieces, and gives what fill_template gives for the same text.
class TemplateText {
 public:
  explicit TemplateText(std::string_view text);

  // True when the text holds a variable that filling replaces.
  [[nodiscard]] bool has_variable() const noexcept { return has_variable_; }
  // Makes `out` the filled text.
  void fill(const TemplateValues& values, std::string& out) const;

 private:
  struct Piece {
    std::uint32_t offset = 0;  // a stretch of literals_ copied as it stands,
    std::uint32_t size = 0;
    const std::string TemplateValues::*variable = nullptr;  // or, when set, this variable's value
  };
  // A usual text's pieces are held in place, so that filling it reads no other memory.
  boost::container::small_vector<Piece, 3> pieces_;
  std::string literals_;  // the literal stretches, one after the other
  bool has_variable_ = false;
};

// True when the text holds at least one "{{name}}" that fill_template would replace.
[[nodiscard]] bool has_template_variable(std::string_view text);

}  // namespace qv::live_actions
