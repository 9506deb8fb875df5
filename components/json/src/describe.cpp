// qv/json/describe.cpp - how a read error names the value it found.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "qv/json/error_text.hpp"

namespace qv::json {
namespace {

// Decodes one UTF-8 sequence at `text[at]` into `code`; returns its length, or 0 when ill-formed.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return length;
}

}  // namespace

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come from the scientific form ("-1.8446744073709552e+19");
  // they are then laid out in positional notation, padded with zeros, like 18446744073709552000.0.
  std::array<char, 64> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const std::size_t exponent_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, exponent_at);
  int exponent = 0;
  const std::string_view exponent_text = scientific.substr(exponent_at + 1);
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // `digits` is d.ddd with the point after the first digit, scaled by 10^exponent.
  const long point = 1L + exponent;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string string_text(std::string_view text) {
  std::string out = "string \"";
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(text, at, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD in place of a byte that is not UTF-8
      ++at;
      continue;
    }
    switch (code) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
        } else {
          out.append(text.substr(at, length));
        }
    }
    at += length;
  }
  out += '"';
  return out;
}

std::string describe(NodeView found) {
  switch (found.kind()) {
    case Kind::Null: return "null";
    case Kind::Boolean: return found.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::Integer: return fmt::format("integer `{}`", found.integer());
    case Kind::Unsigned: return fmt::format("integer `{}`", found.unsigned_integer());
    case Kind::Float: return fmt::format("floating point `{}`", float_text(found.floating()));
    case Kind::String: return string_text(found.string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    case Kind::Bytes: return "byte array";
  }
  return "null";
}

}  // namespace qv::json
