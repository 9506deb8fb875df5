// capture/feed_item.cpp - a LiveEvent to its feed item.
#include "capture/feed_item.hpp"

namespace qv::app::capture {

FeedItem FeedItem::from(const tiktok_decoder::LiveEvent& event) {
  FeedItem item;
  item.id = event.id;
  item.type = std::string(tiktok_decoder::as_str(event.type));
  item.ts = event.ts;
  if (event.user) {
    item.unique_id = event.user->unique_id;
    item.nickname = event.user->nickname;
    item.avatar_url = event.user->avatar_url;
  }
  if (event.gift) {
    item.gift_name = event.gift->name;
    item.gift_image_url = event.gift->image_url;
    item.count = event.gift->count;
    if (event.gift->streak) {
      item.streak_total = event.gift->streak->total;
      item.streak_ended = event.gift->streak->ended;
    }
  } else if (event.like) {
    item.count = event.like->count;
  }
  item.text = event.comment;
  if (event.like) item.like_total = event.like->total;
  if (event.viewers) item.viewers_current = event.viewers->current;
  item.months = event.subscribe;
  return item;
}

}  // namespace qv::app::capture
