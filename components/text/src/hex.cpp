// qv/text/hex.cpp - hex text of bytes.
#include <string>

#include "qv/text/encoding.hpp"

namespace qv::text {
namespace {

// Converts bytes to lower-case hex text and back, two digits per byte with the high nibble first.
// Decoding takes digits of either case, so encoding the result again may not reproduce the
// original text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_encode(ByteView bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Error> hex_decode(std::string_view text) {
  // Even length lets the loop read text[i + 1] without a bounds check. Empty text passes and gives
  // an empty vector.
  if (text.size() % 2 != 0) return std::unexpected(Error{Code::InvalidHex, "número impar de cifras"});
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    // When both digits are bad the first is reported: "zz" names position 0, "0z" position 1.
    if (high < 0 || low < 0) {
      const std::size_t position = high < 0 ? i : i + 1;
      return std::unexpected(Error{Code::InvalidHex, "carácter no válido en la posición " + std::to_string(position)});
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

}  // namespace qv::text
