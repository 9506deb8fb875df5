// qv/ingest_core/normalize.hpp - how texts from the live service are cleaned before they are kept.
//
// Lengths are counted in UTF-16 code units, as the server counts them: 1 for a character up to
// U+FFFF, 2 above; a character is never cut. Control characters up to U+0020 and U+007F become
// spaces (nothing is trimmed or collapsed). A URL is kept only when it is "https://" (lower
// case) followed by 1 to 2040 bytes of printable ASCII. The cloud's own default avatar and gift
// images are left out, since the server knows them; `cloud_base` is the cloud API base address
// (scheme and host, no trailing slash).
//
// Lives on: any thread (stateless).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::ingest_core {

inline constexpr std::size_t kNameUnits = 64;
inline constexpr std::size_t kNicknameUnits = 128;
inline constexpr std::size_t kGiftNameUnits = 100;
inline constexpr std::size_t kCommentUnits = 500;
inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::size_t kMaxIdDigits = 20;

// Every code point up to U+0020, and U+007F, becomes U+0020.
[[nodiscard]] std::string replace_controls(std::string_view text);

// The longest prefix of at most `limit` UTF-16 code units.
[[nodiscard]] std::string_view truncate_units(std::string_view text, std::size_t limit) noexcept;

// `replace_controls`, then 64 units; when that is empty, `fallback` cut to 64 units.
[[nodiscard]] std::string clean_name(std::string_view text, std::string_view fallback);

// The text when it starts with "https://", is 9 to 2048 bytes long and every byte after the
// scheme lies in 0x21..0x7E; otherwise nothing.
[[nodiscard]] std::optional<std::string> checked_secure_url(std::string_view text);

// 1 to 20 ASCII digits: the form of the live service's viewer and gift ids.
[[nodiscard]] bool is_numeric_id(std::string_view text) noexcept;

// The texts as the store keeps them.
// Nickname: controls replaced, 128 units; may stay empty.
[[nodiscard]] std::string stored_nickname(std::string_view nickname);
// Gift name: controls replaced, 100 units; the gift id when that is empty.
[[nodiscard]] std::string stored_gift_name(std::string_view name, std::string_view gift_id);
// Comment: 500 units, nothing else.
[[nodiscard]] std::string_view stored_comment(std::string_view text) noexcept;
// Avatar: none when it is the cloud's default avatar ("<cloud_base>/v1/media/avatars/default.png"),
// otherwise `checked_secure_url`.
[[nodiscard]] std::optional<std::string> stored_avatar_url(std::string_view url, std::string_view cloud_base);
// Gift image: none when it is the cloud's image of that gift
// ("<cloud_base>/v1/media/gifts/<gift_id>.png"), otherwise `checked_secure_url`.
[[nodiscard]] std::optional<std::string> stored_gift_image_url(std::string_view url, std::string_view cloud_base,
                                                               std::string_view gift_id);

}  // namespace qv::ingest_core
