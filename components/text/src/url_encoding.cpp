// qv/text/url_encoding.cpp - percent-encoding of URL pieces and form-encoded queries.
#include <string>

#include "qv/text/encoding.hpp"

namespace qv::text {
namespace {

// Escapes text for URLs byte by byte, in two dialects that share the escape writer. The plain
// percent form keeps '~' and writes a space as "%20"; the form dialect keeps '*', escapes '~' and
// writes a space as '+'. The query builder joins form-encoded pairs in the order they are added.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void append_escaped(std::string& out, char c) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // Without the unsigned type, a byte such as 0xC3 could be a negative char and index outside the
  // digits; here it gives 'C' and '3'.
  const auto byte = static_cast<std::uint8_t>(c);
  out.push_back('%');
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

void append_form_encoded(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (is_ascii_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escaped(out, c);
    }
  }
}

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_form_encoded(out, text);
  return out;
}

FormQuery& FormQuery::add(std::string_view name, std::string_view value) {
  // Each pair adds at least '=', so the text is empty only before the first pair, even when names
  // and values are empty.
  if (!text_.empty()) text_.push_back('&');
  append_form_encoded(text_, name);
  text_.push_back('=');
  append_form_encoded(text_, value);
  return *this;
}

}  // namespace qv::text
