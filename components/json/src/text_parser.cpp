// qv/json/text_parser.cpp - JSON text to a Node tree through nlohmann's SAX parser.
//
// The handler keeps object members as they come, repeated keys included, caps the nesting depth
// and turns the parser's complaints into short one-line texts with a line and column. Plain texts
// (the bulk of the cloud's answers) go through a quicker first pass (fast_parser.hpp), which
// builds the same tree; whatever it does not take is read here.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fast_parser.hpp"
#include "qv/json/node.hpp"
#include "qv/json/value.hpp"

namespace qv::json {
namespace {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line and column of the last byte read before `offset` (column 0 before the first byte of a line).
Position position_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  Position at;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      line_start = i + 1;
    }
  }
  at.column = offset - line_start;
  return at;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class NodeBuilder {
 public:
  explicit NodeBuilder(std::string_view text) : text_(text) {}

  bool null() { return add(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.kind = Kind::Boolean;
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(Value::number_integer_t value) {
    Node node;
    // The parser hands non-negative integers to number_unsigned, so a signed zero was written
    // "-0": like any negative zero it is a floating-point value.
    if (value == 0) {
      node.kind = Kind::Float;
      node.floating = -0.0;
    } else {
      node.kind = Kind::Integer;
      node.integer = value;
    }
    return add(std::move(node));
  }
  bool number_unsigned(Value::number_unsigned_t value) {
    Node node;
    node.kind = Kind::Unsigned;
    node.unsigned_integer = value;
    return add(std::move(node));
  }
  bool number_float(Value::number_float_t value, const Value::string_t& /*text*/) {
    Node node;
    node.kind = Kind::Float;
    node.floating = value;
    return add(std::move(node));
  }
  bool string(Value::string_t& value) {
    Node node;
    node.kind = Kind::String;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(Value::binary_t& /*value*/) { return add(Node{}); }

  bool start_object(std::size_t /*count*/) { return open(Kind::Object); }
  bool key(Value::string_t& key) {
    open_.back()->keys.push_back(std::move(key));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*count*/) { return open(Kind::Array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t offset, const std::string& last_token, const nlohmann::detail::exception& error) {
    const Position at = position_at(text_, offset);
    message_ = fmt::format("{} at line {} column {}", describe_syntax(offset, last_token, error.what()), at.line,
                           at.column);
    return false;
  }

  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] Node take_root() { return std::move(root_); }

 private:
  bool add(Node node) {
    if (open_.empty()) {
      root_ = std::move(node);
      complete_ = true;
      return true;
    }
    open_.back()->items.push_back(std::move(node));
    return true;
  }

  bool open(Kind kind) {
    if (open_.size() >= kMaxDepth) {
      message_ = "recursion limit exceeded";
      return false;
    }
    Node node;
    node.kind = kind;
    Node* placed = nullptr;
    if (open_.empty()) {
      root_ = std::move(node);
      placed = &root_;
    } else {
      // Only the innermost open container grows, so the pointers to its ancestors stay valid.
      open_.back()->items.push_back(std::move(node));
      placed = &open_.back()->items.back();
    }
    open_.push_back(placed);
    return true;
  }

  bool close() {
    open_.pop_back();
    if (open_.empty()) complete_ = true;
    return true;
  }

  std::string describe_syntax(std::size_t offset, std::string_view last_token, std::string_view what) const {
    if (complete_) return "trailing characters";
    const bool at_end = offset > text_.size();
    if (contains(what, "missing closing quote")) return "EOF while parsing a string";
    if (at_end || contains(what, "unexpected end of input")) {
      if (open_.empty()) return "EOF while parsing a value";
      return open_.back()->kind == Kind::Object ? "EOF while parsing an object" : "EOF while parsing a list";
    }
    if (contains(what, "control character")) return "control character (\\u0000-\\u001F) found while parsing a string";
    if (contains(what, "ill-formed UTF-8")) return "invalid unicode code point";
    if (contains(what, "surrogate")) return "lone surrogate in hex escape";
    if (contains(what, "invalid string")) return "invalid escape";
    if (contains(what, "invalid number")) return "invalid number";
    if (contains(what, "number overflow")) return "number out of range";
    if (contains(what, "invalid literal")) {
      // A misspelt true, false or null, or something that starts no value at all.
      const bool word = !last_token.empty() && (last_token[0] == 't' || last_token[0] == 'f' || last_token[0] == 'n');
      return word ? "expected ident" : "expected value";
    }
    if (contains(what, "while parsing object key")) return "key must be a string";
    if (contains(what, "while parsing object separator")) return "expected `:`";
    if (contains(what, "while parsing object")) return "expected `,` or `}`";
    if (contains(what, "while parsing array")) return "expected `,` or `]`";
    return "expected value";
  }

  std::string_view text_;
  Node root_;
  std::vector<Node*> open_;
  bool complete_ = false;
  std::string message_;
};

}  // namespace

std::expected<Node, ReadError> parse_nodes(std::string_view text) {
  // The parser would skip a byte-order mark; a JSON text of ours never starts with one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(ReadError{"expected value at line 1 column 1"});
  if (std::optional<Node> plain = detail::parse_plain(text)) return std::move(*plain);
  try {
    NodeBuilder builder(text);
    const bool parsed = Value::sax_parse(text.data(), text.data() + text.size(), &builder,
                                         Value::input_format_t::json, true, false);
    if (!parsed) {
      std::string message = builder.message();
      if (message.empty()) message = "invalid JSON text";
      return std::unexpected(ReadError{std::move(message)});
    }
    return builder.take_root();
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what()});
  }
}

}  // namespace qv::json
