// account/services/links_validation.hpp - the input rules of the TikTok and Roblox link commands.
//
// Handle (`uniqueId`): trimmed of Unicode white space; when the text holds the profile-address
// marker "tiktok.com/" (exact bytes, first occurrence) only what follows it is kept, up to the first
// "/", "?" or "#"; one leading "@" is dropped; ASCII letters are lowered; the result must be 2 to 24
// bytes of a-z, 0-9, "_" and ".":
//   "  https://www.tiktok.com/@Ana.Live?lang=es "  -> "ana.live"
//   "HTTPS://WWW.TIKTOK.COM/@ANA"                 -> rejected ("/" and "@" kept)
//   "@@ana" -> rejected,  "@ab" -> "ab",  "tiktok.com/" -> rejected (empty)
// TikTok numeric id: blank or absent is none; else 1 to 20 ASCII digits, the first not "0".
// Display name: blank or absent is none; else trimmed, at most 64 Unicode scalar values.
// Roblox id: not trimmed; 1 to 19 ASCII digits, the first not "0", at most 2^63 - 1.
// Each rule fails with its own translation key (the Validation variant, no field list).
//
// Lives on: any thread (pure functions).
// Errors: qv::app::platform::AuthError (Validation).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/auth_error.hpp"

namespace qv::app::account {

inline constexpr std::string_view kHandleInvalidKey = "account:links.tiktok.manual.unique_id.invalid";
inline constexpr std::string_view kTikTokIdInvalidKey = "account:links.tiktok.manual.tiktok_user_id.invalid";
inline constexpr std::string_view kNicknameInvalidKey = "account:links.tiktok.manual.nickname.invalid";
inline constexpr std::string_view kRobloxIdInvalidKey = "account:links.roblox.user_id.invalid";

// The normalised handle.
[[nodiscard]] std::expected<std::string, platform::AuthError> normalize_tiktok_handle(std::string_view text);

// The trimmed id, or none for a blank or absent one.
[[nodiscard]] std::expected<std::optional<std::string>, platform::AuthError> normalize_tiktok_user_id(
    const std::optional<std::string>& text);

// The trimmed name, or none for a blank or absent one.
[[nodiscard]] std::expected<std::optional<std::string>, platform::AuthError> normalize_nickname(
    const std::optional<std::string>& text);

[[nodiscard]] std::expected<void, platform::AuthError> validate_roblox_user_id(std::string_view text);

}  // namespace qv::app::account
