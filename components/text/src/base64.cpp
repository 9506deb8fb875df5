// qv/text/base64.cpp - strict standard Base64 and unpadded base64url.
#include <array>
#include <string>
#include <utility>

#include "qv/text/encoding.hpp"

namespace qv::text {
namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kNotInAlphabet = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable decode_table(std::string_view alphabet) {
  DecodeTable table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr DecodeTable kStandardTable = decode_table(kStandardAlphabet);
constexpr DecodeTable kUrlTable = decode_table(kUrlAlphabet);

std::string encode(ByteView bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(alphabet[group >> 18]);
    out.push_back(alphabet[(group >> 12) & 0x3F]);
    out.push_back(alphabet[(group >> 6) & 0x3F]);
    out.push_back(alphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
  out.push_back(alphabet[group >> 18]);
  out.push_back(alphabet[(group >> 12) & 0x3F]);
  if (rest == 2) out.push_back(alphabet[(group >> 6) & 0x3F]);
  if (pad) out.append(rest == 2 ? "=" : "==");
  return out;
}

std::unexpected<Error> invalid_base64(std::string detail) {
  return std::unexpected(Error{Code::InvalidBase64, std::move(detail)});
}

// Decodes `text`, whose length modulo 4 is not 1: whole groups of four symbols at a time, then the
// two or three symbols of a last partial group. The first character outside the alphabet is the
// one reported.
std::expected<std::vector<std::uint8_t>, Error> decode_symbols(std::string_view text, const DecodeTable& table) {
  const auto symbol = [&](std::size_t i) -> std::uint32_t { return table[static_cast<std::uint8_t>(text[i])]; };
  const auto not_in_alphabet = [&](std::size_t from) {
    while (symbol(from) != kNotInAlphabet) ++from;
    return invalid_base64("carácter no válido en la posición " + std::to_string(from));
  };
  const std::size_t groups = text.size() / 4;
  const std::size_t rest = text.size() % 4;
  std::vector<std::uint8_t> out(groups * 3 + (rest == 0 ? 0 : rest - 1));
  std::uint8_t* next = out.data();
  for (std::size_t i = 0; i < groups * 4; i += 4) {
    const std::uint32_t a = symbol(i);
    const std::uint32_t b = symbol(i + 1);
    const std::uint32_t c = symbol(i + 2);
    const std::uint32_t d = symbol(i + 3);
    if (((a | b | c | d) & ~std::uint32_t{0x3F}) != 0) return not_in_alphabet(i);
    const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
    next[0] = static_cast<std::uint8_t>(bits >> 16);
    next[1] = static_cast<std::uint8_t>(bits >> 8);
    next[2] = static_cast<std::uint8_t>(bits);
    next += 3;
  }
  if (rest == 0) return out;
  std::uint32_t bits = 0;
  for (std::size_t i = groups * 4; i < text.size(); ++i) {
    const std::uint32_t value = symbol(i);
    if (value == kNotInAlphabet) return not_in_alphabet(i);
    bits = (bits << 6) | value;
  }
  // 12 or 18 bits give 1 or 2 bytes; the 4 or 2 bits left must be zero for the text to be canonical.
  const std::size_t spare = rest == 2 ? 4 : 2;
  if ((bits & ((1u << spare) - 1)) != 0) return invalid_base64("bits sobrantes distintos de cero al final");
  bits >>= spare;
  if (rest == 3) *next++ = static_cast<std::uint8_t>(bits >> 8);
  *next = static_cast<std::uint8_t>(bits);
  return out;
}

}  // namespace

std::string base64_encode(ByteView bytes) { return encode(bytes, kStandardAlphabet, true); }

std::string base64url_encode_unpadded(ByteView bytes) { return encode(bytes, kUrlAlphabet, false); }

std::expected<std::vector<std::uint8_t>, Error> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return invalid_base64("la longitud no es múltiplo de 4");
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // A length that is a multiple of 4 leaves 0, 3 or 2 symbols in the last group; any other "=" is
  // refused as a character outside the alphabet.
  return decode_symbols(text.substr(0, text.size() - padding), kStandardTable);
}

std::expected<std::vector<std::uint8_t>, Error> base64url_decode_unpadded(std::string_view text) {
  if (text.size() % 4 == 1) return invalid_base64("longitud no válida");
  return decode_symbols(text, kUrlTable);
}

}  // namespace qv::text
