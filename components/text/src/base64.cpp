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

std::unexpected<Error> invalid(std::string detail) {
  return std::unexpected(Error{Code::InvalidBase64, std::move(detail)});
}

// Decodes `text`, which holds only alphabet characters and whose length modulo 4 is not 1.
std::expected<std::vector<std::uint8_t>, Error> decode_symbols(std::string_view text, const DecodeTable& table) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t value = table[static_cast<std::uint8_t>(text[i])];
    if (value == kNotInAlphabet) return invalid("carácter no válido en la posición " + std::to_string(i));
    bits = (bits << 6) | value;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  // 2 or 4 bits remain after a partial group; they must be zero for the text to be canonical.
  if (bits != 0) return invalid("bits sobrantes distintos de cero al final");
  return out;
}

}  // namespace

std::string base64_encode(ByteView bytes) { return encode(bytes, kStandardAlphabet, true); }

std::string base64url_encode_unpadded(ByteView bytes) { return encode(bytes, kUrlAlphabet, false); }

std::expected<std::vector<std::uint8_t>, Error> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return invalid("la longitud no es múltiplo de 4");
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // A length that is a multiple of 4 leaves 0, 3 or 2 symbols in the last group; any other "=" is
  // refused as a character outside the alphabet.
  return decode_symbols(text.substr(0, text.size() - padding), kStandardTable);
}

std::expected<std::vector<std::uint8_t>, Error> base64url_decode_unpadded(std::string_view text) {
  if (text.size() % 4 == 1) return invalid("longitud no válida");
  return decode_symbols(text, kUrlTable);
}

}  // namespace qv::text
