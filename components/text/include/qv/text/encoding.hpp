// qv/text/encoding.hpp - Base64, base64url, hex, and percent-encoding for URLs.
//
// The Base64 readers are strict, so that one byte string has exactly one accepted text:
//   standard Base64  alphabet A-Z a-z 0-9 + /, "=" padding required (length a multiple of 4);
//   base64url        alphabet A-Z a-z 0-9 - _, written and read without padding ("=" fails).
// Both refuse white space, characters outside their alphabet, and non-zero unused bits in the last
// character ("Zh==" is refused; "Zg==" is the one text of "f").
//
// URL text is built byte by byte from UTF-8:
//   percent_encode   keeps the RFC 3986 unreserved characters A-Z a-z 0-9 - . _ ~ and writes every
//                    other byte as %XX (upper-case hex): one path segment or one query value.
//   form_urlencode   the application/x-www-form-urlencoded serializer of the WHATWG URL standard:
//                    keeps A-Z a-z 0-9 * - . _, writes a space as "+", every other byte as %XX.
//
// Lives on: any thread (stateless); a `FormQuery` belongs to one owner.
// Errors: qv::text::Error (Code::InvalidBase64, Code::InvalidHex) from the decoders.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/text/error.hpp"

namespace qv::text {

using ByteView = std::span<const std::uint8_t>;

// A text's bytes as a `ByteView` (no copy).
[[nodiscard]] inline ByteView as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

[[nodiscard]] std::string base64_encode(ByteView bytes);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> base64_decode(std::string_view text);

[[nodiscard]] std::string base64url_encode_unpadded(ByteView bytes);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> base64url_decode_unpadded(std::string_view text);

// Lower-case hex, two digits a byte.
[[nodiscard]] std::string hex_encode(ByteView bytes);
// An even number of hex digits of either case; nothing else.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> hex_decode(std::string_view text);

[[nodiscard]] std::string percent_encode(std::string_view text);
[[nodiscard]] std::string form_urlencode(std::string_view text);

// A query built from name-value pairs in the order added: `form_urlencode(name) "="
// form_urlencode(value)`, joined by "&" ("a=1&b+c=x%26y"). Empty until the first pair.
class FormQuery {
 public:
  FormQuery& add(std::string_view name, std::string_view value);

  [[nodiscard]] bool empty() const noexcept { return text_.empty(); }
  [[nodiscard]] const std::string& str() const noexcept { return text_; }

 private:
  std::string text_;
};

}  // namespace qv::text
