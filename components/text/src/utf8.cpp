// qv/text/utf8.cpp - UTF-8 units after the well-formed byte sequences of the Unicode standard.
#include "qv/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace qv::text {
namespace {

// The allowed range of the second byte after each lead byte (Unicode table 3-7); later
// continuation bytes are always 80..BF. A lead outside C2..F4 starts no sequence.
struct LeadRule {
  // Bytes in the whole sequence, lead included; 0 marks a byte that cannot start one.
  std::size_t length;
  std::uint8_t second_low;
  std::uint8_t second_high;
};

// The exact tests for E0 and ED must stay above the E1..EF range, which would otherwise take ED
// and admit surrogates. The A0 floor after E0 excludes overlong forms: E0 A0 80 is U+0800, the
// first scalar that needs three bytes.
constexpr LeadRule lead_rule(std::uint8_t lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};  // excludes the surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // excludes overlong forms
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // stops at U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// Strips the length marker from the lead byte. The default serves length 4; the decoder handles
// ASCII and length 0 before calling.
constexpr char32_t lead_bits(std::uint8_t lead, std::size_t length) noexcept {
  switch (length) {
    case 2:
      return lead & 0x1Fu;
    case 3:
      return lead & 0x0Fu;
    default:
      return lead & 0x07u;
  }
}

}  // namespace

// Decodes the unit at offset, which must be below bytes.size(). The length is at least 1 even for
// a bad unit, so loops that add it always advance.
DecodedScalar decode_utf8(std::string_view bytes, std::size_t offset) noexcept {
  const auto lead = static_cast<std::uint8_t>(bytes[offset]);
  if (lead < 0x80) return {lead, 1, true};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {kReplacementCharacter, 1, false};

  char32_t scalar = lead_bits(lead, rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    // A bad unit covers just the bytes that fitted so far, and the byte that broke it starts the
    // next unit. E2 82 41 gives one bad unit of length 2 and then 'A'.
    if (offset + i >= bytes.size()) return {kReplacementCharacter, i, false};
    const auto byte = static_cast<std::uint8_t>(bytes[offset + i]);
    const std::uint8_t low = i == 1 ? rule.second_low : std::uint8_t{0x80};
    const std::uint8_t high = i == 1 ? rule.second_high : std::uint8_t{0xBF};
    if (byte < low || byte > high) return {kReplacementCharacter, i, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    scalar = (scalar << 6) | (byte & 0x3Fu);
  }
  return {scalar, rule.length, true};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // ASCII, most of every text, eight bytes at a time.
    if (std::uint64_t word = 0; offset + sizeof word <= bytes.size()) {
      // memcpy reads the word without needing an aligned address. The mask tests the top bit of
      // each byte, so byte order does not matter.
      std::memcpy(&word, bytes.data() + offset, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        offset += sizeof word;
        continue;
      }
    }
    if (static_cast<std::uint8_t>(bytes[offset]) < 0x80) {
      ++offset;
      continue;
    }
    const DecodedScalar unit = decode_utf8(bytes, offset);
    if (!unit.valid) return false;
    offset += unit.length;
  }
  return true;
}

// Writes one replacement character for each bad unit, not for each bad byte, and copies good units
// unchanged.
std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement can be longer than the bytes it stands for; the slack avoids regrowth when there
  // are few of them.
  out.reserve(bytes.size() + 8);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const DecodedScalar unit = decode_utf8(bytes, offset);
    if (unit.valid) {
      out.append(bytes.substr(offset, unit.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    offset += unit.length;
  }
  return out;
}

// Encodes one scalar in the shortest form; U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t scalar) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced to keep the
  // output well-formed.
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = kReplacementCharacter;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// Counts decoded units, so a bad unit counts as one, just as to_utf8_lossy would write it.
std::size_t scalar_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset += decode_utf8(text, offset).length) ++count;
  return count;
}

// Returns a view into the given text that ends on a unit boundary.
std::string_view truncate_scalars(std::string_view text, std::size_t max_scalars) noexcept {
  if (text.size() <= max_scalars) return text;  // every unit takes at least one byte
  std::size_t offset = 0;
  for (std::size_t taken = 0; taken < max_scalars && offset < text.size(); ++taken) {
    offset += static_cast<std::uint8_t>(text[offset]) < 0x80 ? 1 : decode_utf8(text, offset).length;
  }
  return text.substr(0, offset);
}

// Stops before a unit that would cross the limit: "aé" has three bytes, and a limit of 2 gives
// "a".
std::string_view truncate_bytes(std::string_view text, std::size_t max_bytes) noexcept {
  if (text.size() <= max_bytes) return text;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t next = offset + decode_utf8(text, offset).length;
    if (next > max_bytes) break;
    offset = next;
  }
  return text.substr(0, offset);
}

}  // namespace qv::text
