// qv/tiktok_decoder/live_user.cpp - user, avatar and badge rules.
#include "qv/tiktok_decoder/live_user.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::tiktok_decoder {
namespace {

// Turns the User of a message into the LiveUser that events carry. build_live_user refuses a user
// without a positive id, shortens the names, takes the first usable avatar address and gathers the
// badges. A badge fact may come from several parts of the User, so build_badges combines them or
// tries them in order. Level texts pass through parse_badge_level, and levels are capped at
// kMaxLevel.
constexpr std::size_t kMaxHandle = 64;
constexpr std::size_t kMaxNickname = 128;
constexpr std::uint32_t kMaxLevel = 1000;

using BadgeList = decltype(User::badge_list);

enum Scene : std::int32_t {
  kModerator = 1,
  kSubscriber = 4,
  kTopGifter = 6,
  kSubscriberAlt = 7,
  kGifterLevel = 8,
  kFanClub = 10,
};

// The level of the first badge of `scene` whose level text reads as a number of at least 1.
std::optional<std::uint32_t> badge_level(const BadgeList& badges, std::int32_t scene) {
  for (const BadgeStruct& badge : badges) {
    if (badge.badge_scene != scene || !badge.log_extra) continue;
    if (auto level = parse_badge_level(badge.log_extra->level)) return level;
  }
  return std::nullopt;
}

bool has_scene(const BadgeList& badges, std::int32_t scene) {
  return std::any_of(badges.begin(), badges.end(), [scene](const BadgeStruct& b) { return b.badge_scene == scene; });
}

// Anything below 1 becomes 0 and 5000 becomes 1000. The cap is applied in 64 bits, before the
// narrowing cast.
std::uint32_t capped_level(std::int64_t value) {
  return value < 1 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(value, kMaxLevel));
}

LiveBadges build_badges(const User& user) {
  const auto& badges = user.badge_list;
  LiveBadges out;
  // Either source is enough: the admin attribute or a badge of the scene.
  out.moderator = (user.user_attr && user.user_attr->is_admin) || has_scene(badges, kModerator);
  out.subscriber =
      (user.subscribe_info && (user.subscribe_info->is_subscribed || user.subscribe_info->is_subscribed_to_current_anchor)) ||
      has_scene(badges, kSubscriber) || has_scene(badges, kSubscriberAlt);
  out.follower = user.follow_info && user.follow_info->follow_status >= 1;
  out.top_gifter = has_scene(badges, kTopGifter);

  // The sources are tried in order: a readable badge level, then the fans_club level if at least
  // 1, then fans_club_info. A badge whose text does not parse counts as missing, so the next
  // source is tried.
  if (auto level = badge_level(badges, kFanClub)) {
    out.fan_club_level = std::min(*level, kMaxLevel);
  } else if (const std::int32_t club = user.fans_club && user.fans_club->data ? user.fans_club->data->level : 0;
             club >= 1) {
    out.fan_club_level = capped_level(club);
  } else if (user.fans_club_info) {
    out.fan_club_level = capped_level(user.fans_club_info->fans_level);
  }
  if (auto level = badge_level(badges, kGifterLevel)) out.gifter_level = std::min(*level, kMaxLevel);
  return out;
}

}  // namespace

bool is_usable_url(std::string_view url) noexcept {
  constexpr std::string_view kScheme = "https://";
  // The scheme alone is refused; at least one byte must follow it.
  if (url.size() <= kScheme.size() || !url.starts_with(kScheme)) return false;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = kOnes * 0x80;
  std::size_t characters = 0;
  for (std::size_t offset = 0; offset < url.size(); ++characters) {
    // Tested before each character is taken, so a URL of exactly kMaxUrlCharacters passes and one
    // more fails.
    if (characters == kMaxUrlCharacters) return false;
    // Printable ASCII (0x21 to 0x7F), most of every URL, eight bytes at a time: with no high bit
    // set, subtracting 0x21 from every byte borrows, and so sets a high bit, only below 0x21.
    if (std::uint64_t word = 0; offset + sizeof word <= url.size() && characters + sizeof word <= kMaxUrlCharacters) {
      std::memcpy(&word, url.data() + offset, sizeof word);
      // A word that fails either test is not refused here. The code below judges its first byte
      // alone, and the loop then tries a word again from the next character.
      if ((word & kHighBits) == 0 && ((word - kOnes * 0x21) & kHighBits) == 0) {
        offset += sizeof word;
        // Adds seven, because the loop header counts the eighth on continue.
        characters += sizeof word - 1;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(url[offset]);
    if (byte < 0x80) {  // ASCII: White_Space is tab to carriage return and space
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return false;
      ++offset;
      continue;
    }
    // A multi-byte sequence counts as one character towards the limit, while offset moves by its
    // length in bytes.
    const text::DecodedScalar unit = text::decode_utf8(url, offset);
    if (text::is_white_space(unit.scalar)) return false;
    offset += unit.length;
  }
  return true;
}

std::optional<std::string_view> first_usable_url(const std::optional<ImageModel>& image) noexcept {
  if (!image) return std::nullopt;
  for (const std::string_view url : image->m_urls) {
    if (is_usable_url(url)) return url;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_badge_level(std::string_view text) noexcept {
  std::string_view digits = text::trim(text);
  // One plus sign is accepted: "+12" gives 12, but "++12" fails at the second sign.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit arithmetic cannot wrap, however long the text is.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<LiveUser> build_live_user(const User& user, std::string_view default_avatar_url) {
  // Callers rely on this: a user that was built has an id of at least 1, so the gift handler can
  // cast it to unsigned.
  if (user.id < 1) return std::nullopt;
  LiveUser out;
  out.user_id = std::to_string(user.id);
  // Without a username the decimal id stands in for it.
  out.unique_id =
      user.username.empty() ? out.user_id : std::string(text::truncate_scalars(user.username, kMaxHandle));
  out.nickname = std::string(text::truncate_scalars(user.nick_name, kMaxNickname));
  // Thumb, medium and large are tried in that order; the default address is used when none has a
  // usable URL.
  std::optional<std::string_view> avatar = first_usable_url(user.avatar_thumb);
  if (!avatar) avatar = first_usable_url(user.avatar_medium);
  if (!avatar) avatar = first_usable_url(user.avatar_large);
  out.avatar_url = std::string(avatar.value_or(default_avatar_url));
  out.badges = build_badges(user);
  return out;
}

}  // namespace qv::tiktok_decoder
