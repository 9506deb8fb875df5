// qv/json/src/fast_parser.cpp - the quick pass: one recursive descent over the bytes, no copies
// of the text but the strings and keys themselves. Anything unusual (an escape, a non-ASCII
// byte, an integer beyond 64 bits, a syntax error) gives up, so the full parser alone decides
// about it.
#include "fast_parser.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace qv::json::detail {
namespace {

// Parses JSON by recursive descent, with at_ as the one cursor that every step moves forward.
// value picks a method by the next byte, and object and array call value again for their contents.
// A false return gives up the whole pass: the cursor is not put back and the half-built tree is
// dropped, so parse returns nothing. value skips no whitespace itself, so its callers do that
// before and after it.
class PlainParser {
 public:
  explicit PlainParser(std::string_view text) : text_(text) {}

  std::optional<Node> parse() {
    Node root;
    skip_space();
    if (!value(root, 0)) return std::nullopt;
    skip_space();
    // The root must use up the text: `1 2` reads the 1, stops at the 2 and is refused.
    if (at_ != text_.size()) return std::nullopt;
    return root;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  bool literal(std::string_view word) {
    // substr shortens the piece at the end of the text, so a cut-off `tru` compares unequal and
    // nothing is read past the end. What follows the word is left to the caller: in `truex` the x
    // is neither a separator nor the end.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A string of printable ASCII without escapes, the opening quote at `at_`.
  bool string(std::string& out) {
    ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        out.assign(text_.substr(start, at_ - start));
        ++at_;
        return true;
      }
      // 0x7f and everything above it leave the quick pass too, though JSON allows them in strings.
      // The unsigned byte keeps the range tests independent of whether char is signed.
      if (byte == '\\' || byte < 0x20 || byte >= 0x7f) return false;
      ++at_;
    }
    return false;
  }

  // Checks the spelling first and converts afterwards, since from_chars alone would take forms
  // that JSON forbids, such as `01`. The spelling also picks the kind: 12 is Unsigned, -12 is
  // Integer, 12.0 and 1e2 are Float. value has already made sure that there is a byte at the
  // cursor.
  bool number(Node& out) {
    const std::size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
    // A leading zero stands alone. In `01` the number ends after the 0, and the caller then
    // refuses the 1.
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      integral = false;
      ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      integral = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (!integral) {
      double value = 0.0;
      const auto [end, error] = std::from_chars(first, last, value);
      // A value out of range, such as 1e999, fails here and goes to the full parser.
      if (error != std::errc() || end != last) return false;
      out.kind = Kind::Float;
      out.floating = value;
      return true;
    }
    if (!negative) {
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(first, last, value);
      // 18446744073709551615 still fits; one more is an overflow and ends the quick pass.
      if (error != std::errc() || end != last) return false;
      out.kind = Kind::Unsigned;
      out.unsigned_integer = value;
      return true;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return false;
    // "-0", like any negative zero, is a floating-point value.
    if (value == 0) {
      out.kind = Kind::Float;
      out.floating = -0.0;
      return true;
    }
    out.kind = Kind::Integer;
    out.integer = value;
    return true;
  }

  // depth counts the containers already open around this value, so the root comes in with 0. `out`
  // must be a fresh Node: `false` sets just the kind and `null` sets nothing, both leaning on the
  // defaults.
  bool value(Node& out, std::size_t depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': out.kind = Kind::String; return string(out.text);
      case 't':
        out.kind = Kind::Boolean;
        out.boolean = true;
        return literal("true");
      case 'f': out.kind = Kind::Boolean; return literal("false");
      case 'n': return literal("null");
      default: return number(out);
    }
  }

  bool object(Node& out, std::size_t depth) {
    // depth includes this object, so exactly kMaxDepth levels pass, the same limit as in
    // NodeBuilder::open. It also bounds the recursion on the call stack.
    if (depth > kMaxDepth) return false;
    out.kind = Kind::Object;
    ++at_;
    skip_space();
    // The empty object is settled before the loop, where a key is required each time round; that
    // is why `{"a":1,}` fails after its comma.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      skip_space();
      Node member;
      if (!value(member, depth)) return false;
      // Key and value are added together, so keys[i] belongs to items[i]. Repeated keys stay as
      // separate pairs.
      out.keys.push_back(std::move(key));
      out.items.push_back(std::move(member));
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') {
        ++at_;
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
      skip_space();
    }
  }

  bool array(Node& out, std::size_t depth) {
    if (depth > kMaxDepth) return false;
    out.kind = Kind::Array;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      Node item;
      // After a comma a value must follow: in `[1,]` the bracket lands in number, which finds no
      // digit and refuses it.
      if (!value(item, depth)) return false;
      out.items.push_back(std::move(item));
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') {
        ++at_;
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
      skip_space();
    }
  }

  std::string_view text_;
  // Never goes beyond text_.size(), which substr in literal relies on.
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Node> parse_plain(std::string_view text) { return PlainParser(text).parse(); }

}  // namespace qv::json::detail
