// qv/log/sensitive_names.cpp - the rule that tells secret-bearing field names from ordinary ones.
#include <array>
#include <string>

#include "qv/log/redacting_recorder.hpp"

namespace qv::log {
namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 characters count as small letters: they continue a word.
bool is_letter(char c) { return is_lower(c) || is_upper(c) || static_cast<unsigned char>(c) >= 0x80; }
bool is_word_char(char c) { return is_letter(c) || is_digit(c); }

char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// True when a new word part starts at `i` (which is inside a word).
bool starts_part(std::string_view name, std::size_t i) {
  const char previous = name[i - 1];
  const char current = name[i];
  if (is_digit(previous) != is_digit(current)) return true;
  if (!is_upper(current)) return false;
  if (!is_upper(previous)) return true;
  return i + 1 < name.size() && is_lower(name[i + 1]);
}

constexpr std::array kSecretStems = {std::string_view("password"),      std::string_view("secret"),
                                     std::string_view("token"),         std::string_view("cookie"),
                                     std::string_view("authorization"), std::string_view("apikey")};
constexpr std::array kSecretPlurals = {std::string_view("passwords"), std::string_view("secrets"),
                                       std::string_view("cookies")};

bool is_secret_part(std::string_view part) {
  for (const std::string_view stem : kSecretStems) {
    if (part.ends_with(stem)) return true;
  }
  for (const std::string_view plural : kSecretPlurals) {
    if (part == plural) return true;
  }
  return part == "auth";
}

// The rule over the parts the name's own case and punctuation mark.
bool has_secret_part(std::string_view name) {
  // Parts are checked as they end, so no list of parts is built.
  std::string part;
  std::size_t parts_before = 0;
  const auto part_is_secret = [&] {
    if (part.empty()) return false;
    const bool secret = is_secret_part(part) || (parts_before > 0 && part == "key");
    ++parts_before;
    part.clear();
    return secret;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!is_word_char(c)) {
      if (part_is_secret()) return true;
      continue;
    }
    if (!part.empty() && starts_part(name, i) && part_is_secret()) return true;
    part += ascii_lower(c);
  }
  return part_is_secret();
}

}  // namespace

bool is_sensitive_field_name(std::string_view name) {
  if (has_secret_part(name)) return true;
  // Names in mixed case ("pAsSwOrD") are matched in small letters too.
  std::string lower(name);
  for (char& c : lower) c = ascii_lower(c);
  return lower != name && has_secret_part(lower);
}

}  // namespace qv::log
