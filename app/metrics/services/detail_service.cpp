// metrics/services/detail_service.cpp - live paths, the cursor rule and the avatar rewrite.
#include "metrics/services/detail_service.hpp"

#include <algorithm>
#include <utility>

namespace qv::app::metrics {
namespace {

// `avatar_stem` measures and cuts this ending, so its length, dot included, is the least that must
// follow a prefix.
constexpr std::string_view kPng = ".png";
constexpr std::size_t kHashLength = 32;

// The length is tested first, so an empty stem fails although `all_of` is true for an empty range.
// Upper-case digits fail as well.
bool is_hash(std::string_view stem) noexcept {
  return stem.size() == kHashLength &&
         std::ranges::all_of(stem, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view without_trailing_slashes(std::string_view base) noexcept {
  while (base.ends_with('/')) base.remove_suffix(1);
  return base;
}

}  // namespace

// `default_url_` is built from `api_prefix_`, so it must stay declared after it in the class:
// members are initialised in declaration order.
AvatarUrls::AvatarUrls(std::string_view api_base_url, std::string_view cdn_base_url)
    : api_prefix_(std::string(without_trailing_slashes(api_base_url)) + "/v1/media/avatars/"),
      cdn_prefix_(std::string(cdn_base_url) + "/avatars/"),
      default_url_(api_prefix_ + "default.png") {}

// The stems are views into `url`, so they must not be used once it has been returned. "default" is
// accepted after the API prefix alone; the CDN form needs a hash.
std::string AvatarUrls::rewrite(std::string url) const {
  if (const auto stem = avatar_stem(url, api_prefix_); stem && (*stem == "default" || is_hash(*stem))) return url;
  if (const auto stem = avatar_stem(url, cdn_prefix_); stem && is_hash(*stem)) return url;
  return default_url_;
}

std::optional<std::string_view> avatar_stem(std::string_view url, std::string_view prefix) noexcept {
  // `starts_with` runs first, so the subtraction cannot wrap below zero. The length test keeps the
  // extension from overlapping the prefix.
  if (!url.starts_with(prefix) || url.size() - prefix.size() < kPng.size() || !url.ends_with(kPng)) {
    return std::nullopt;
  }
  return url.substr(prefix.size(), url.size() - prefix.size() - kPng.size());
}

bool cursor_allowed(std::string_view cursor) noexcept {
  return !cursor.empty() && std::ranges::all_of(cursor, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string live_path(std::string_view live_id, std::string_view suffix) {
  return "/v1/metrics/lives/" + std::string(live_id) + std::string(suffix);
}

std::string top_gifters_path(std::string_view live_id, const std::optional<std::string>& cursor) {
  std::string path = live_path(live_id, "/top-gifters");
  // The cursor goes in unencoded, which fits the alphabet of `cursor_allowed`: none of its
  // characters needs escaping in a query.
  if (cursor) path += "?cursor=" + *cursor;
  return path;
}

void rewrite_avatars(platform::cloud::TopGiftersPage& page, const AvatarUrls& avatars) {
  // The text is moved out and the result assigned back, so a kept URL is not copied.
  for (platform::cloud::TopGifter& row : page.items) row.avatar_url = avatars.rewrite(std::move(row.avatar_url));
}

}  // namespace qv::app::metrics
