// capture/feed_item.hpp - the compact item the UI's live activity list shows for one LiveEvent.
//
// Its JSON form has camelCase keys, every key always present (null when the part is absent), in
// this order: id, type, ts, uniqueId, nickname, avatarUrl, giftName, giftImageUrl, count,
// streakTotal, streakEnded, text, likeTotal, viewersCurrent, months. `count` is the gift's unit
// count for a gift, the like count for likes, null otherwise.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::app::capture {

struct FeedItem {
  std::string id;
  std::string type;
  std::string ts;
  std::optional<std::string> unique_id;
  std::optional<std::string> nickname;
  std::optional<std::string> avatar_url;
  std::optional<std::string> gift_name;
  std::optional<std::string> gift_image_url;
  std::optional<std::uint64_t> count;
  std::optional<std::uint32_t> streak_total;
  std::optional<bool> streak_ended;
  std::optional<std::string> text;
  std::optional<std::uint64_t> like_total;
  std::optional<std::uint64_t> viewers_current;
  std::optional<std::uint32_t> months;

  [[nodiscard]] static FeedItem from(const tiktok_decoder::LiveEvent& event);

  friend bool operator==(const FeedItem&, const FeedItem&) = default;
};

constexpr auto json_shape(std::type_identity<FeedItem>) {
  return json::record<FeedItem>(
      "FeedItem", json::field("id", &FeedItem::id), json::field("type", &FeedItem::type),
      json::field("ts", &FeedItem::ts), json::field("uniqueId", &FeedItem::unique_id),
      json::field("nickname", &FeedItem::nickname), json::field("avatarUrl", &FeedItem::avatar_url),
      json::field("giftName", &FeedItem::gift_name), json::field("giftImageUrl", &FeedItem::gift_image_url),
      json::field("count", &FeedItem::count), json::field("streakTotal", &FeedItem::streak_total),
      json::field("streakEnded", &FeedItem::streak_ended), json::field("text", &FeedItem::text),
      json::field("likeTotal", &FeedItem::like_total), json::field("viewersCurrent", &FeedItem::viewers_current),
      json::field("months", &FeedItem::months));
}

}  // namespace qv::app::capture
