// qv/ingest_core/normalize.cpp - control replacement, UTF-16 unit cuts, URL and id checks.
#include "qv/ingest_core/normalize.hpp"

#include <algorithm>
#include <initializer_list>

#include "qv/text/utf8.hpp"

namespace qv::ingest_core {
namespace {

// Cleans incoming texts in two independent steps, control replacement and a cut by UTF-16 units,
// which the stored_ functions and clean_name combine as each field needs. URLs are never repaired:
// they are kept whole or dropped.
constexpr std::string_view kSecureScheme = "https://";

// The parameter is unsigned because a signed char from 0x80 up would be negative and count as a
// control.
bool is_replaced_control(unsigned char byte) { return byte <= 0x20 || byte == 0x7F; }

// "<base><middle><name><suffix>" compared piecewise, without building the address.
bool equals_joined(std::string_view text, std::initializer_list<std::string_view> pieces) {
  // Each piece is matched and removed from the front; text left over at the end means no match.
  for (std::string_view piece : pieces) {
    if (!text.starts_with(piece)) return false;
    text.remove_prefix(piece.size());
  }
  return text.empty();
}

}  // namespace

std::string replace_controls(std::string_view text) {
  // Every such code point is a single ASCII byte, and no byte of a longer UTF-8 sequence is one.
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return is_replaced_control(static_cast<unsigned char>(c)); }, ' ');
  return out;
}

// The result is a view into the argument, which must outlive it.
std::string_view truncate_units(std::string_view text, std::size_t limit) noexcept {
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const text::DecodedScalar unit = text::decode_utf8(text, offset);
    const std::size_t width = unit.scalar > 0xFFFF ? 2 : 1;
    // Stops before a character that would pass the limit: with 63 of 64 units used, a two-unit
    // character is left out and the result has 63.
    if (units + width > limit) break;
    units += width;
    offset += unit.length;
  }
  return text.substr(0, offset);
}

std::string clean_name(std::string_view text, std::string_view fallback) {
  const std::string replaced = replace_controls(text);
  std::string cleaned(truncate_units(replaced, kNameUnits));
  // Controls turn into spaces and are not removed, so a text of controls alone is not empty and
  // the fallback serves only an empty text.
  if (!cleaned.empty()) return cleaned;
  return std::string(truncate_units(fallback, kNameUnits));
}

std::optional<std::string> checked_secure_url(std::string_view text) {
  if (!text.starts_with(kSecureScheme)) return std::nullopt;
  if (text.size() <= kSecureScheme.size() || text.size() > kMaxUrlBytes) return std::nullopt;
  const std::string_view rest = text.substr(kSecureScheme.size());
  const bool printable = std::all_of(rest.begin(), rest.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7E;
  });
  if (!printable) return std::nullopt;
  return std::string(text);
}

bool is_numeric_id(std::string_view text) noexcept {
  // all_of is true for an empty range, so the empty text has to be refused here.
  if (text.empty() || text.size() > kMaxIdDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string stored_nickname(std::string_view nickname) {
  const std::string replaced = replace_controls(nickname);
  return std::string(truncate_units(replaced, kNicknameUnits));
}

std::string stored_gift_name(std::string_view name, std::string_view gift_id) {
  const std::string replaced = replace_controls(name);
  std::string stored(truncate_units(replaced, kGiftNameUnits));
  // The id is returned as given, neither cleaned nor cut.
  if (stored.empty()) return std::string(gift_id);
  return stored;
}

std::string_view stored_comment(std::string_view text) noexcept { return truncate_units(text, kCommentUnits); }

std::optional<std::string> stored_avatar_url(std::string_view url, std::string_view cloud_base) {
  // Compared first, because with an https base the default avatar would pass the URL check and be
  // kept.
  if (equals_joined(url, {cloud_base, "/v1/media/avatars/default.png"})) return std::nullopt;
  return checked_secure_url(url);
}

std::optional<std::string> stored_gift_image_url(std::string_view url, std::string_view cloud_base,
                                                 std::string_view gift_id) {
  if (equals_joined(url, {cloud_base, "/v1/media/gifts/", gift_id, ".png"})) return std::nullopt;
  return checked_secure_url(url);
}

}  // namespace qv::ingest_core
