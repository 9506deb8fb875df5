// qv/tiktok_decoder/live_user.hpp - a webcast User to a LiveUser, and which picture URLs are usable.
//
// `build_live_user` gives nothing for a user id below 1. The handle is cut to 64 characters (the
// id when empty), the nickname to 128; the avatar is the first usable URL of the thumb, medium and
// large pictures, else the default avatar. Badges come from the user's flags and badge list:
// scene 1 moderator, 4 and 7 subscriber, 6 top gifter, 10 fan club level, 8 gifter level, the
// levels read from the badge's log text and capped at 1000.
//
// Lives on: any thread (stateless).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qv/tiktok_decoder/live_event.hpp"
#include "qv/tiktok_decoder/messages.hpp"

namespace qv::tiktok_decoder {

inline constexpr std::size_t kMaxUrlCharacters = 2048;

// Begins with "https://", holds more than those 8 bytes and at most 2048 characters, and contains
// no Unicode White_Space character.
[[nodiscard]] bool is_usable_url(std::string_view url) noexcept;

// The first usable URL of `image`, if any.
[[nodiscard]] std::optional<std::string_view> first_usable_url(const std::optional<ImageModel>& image) noexcept;

// A badge level text: trimmed, digits with at most one leading "+", 1 to 4294967295.
[[nodiscard]] std::optional<std::uint32_t> parse_badge_level(std::string_view text) noexcept;

[[nodiscard]] std::optional<LiveUser> build_live_user(const User& user, std::string_view default_avatar_url);

}  // namespace qv::tiktok_decoder
