// Tests of the feed item: its values per event kind and its JSON key order.
#include "capture/feed_item.hpp"

#include <gtest/gtest.h>

#include "qv/json/writer.hpp"

namespace qv::app::capture {
namespace feed_item_test {
namespace {

using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

LiveEvent with_user(EventKind kind) {
  LiveEvent event;
  event.id = "tt:1";
  event.type = kind;
  event.ts = "2026-12-14T17:20:05.123Z";
  event.user = tiktok_decoder::LiveUser{"5", "ana", "Ana", "https://a/x.png", {}};
  return event;
}

TEST(FeedItem, JsonPerKind) {
  LiveEvent like = with_user(EventKind::Like);
  like.like = tiktok_decoder::LiveLike{15, 900};
  LiveEvent gift = with_user(EventKind::Gift);
  gift.gift = tiktok_decoder::LiveGift{"5655", "Rose", "https://g/r.png", std::nullopt, 2, 1, 2, true,
                                      tiktok_decoder::LiveStreak{"77", 3, false}};
  LiveEvent plain_gift = with_user(EventKind::Gift);
  plain_gift.gift = tiktok_decoder::LiveGift{"9", "9", "https://g/9.png", std::nullopt, 4, 0, 0, false, std::nullopt};
  LiveEvent comment = with_user(EventKind::Comment);
  comment.comment = "hola";
  LiveEvent subscribe = with_user(EventKind::Subscribe);
  subscribe.subscribe = 3U;
  LiveEvent viewers;
  viewers.id = "ag:x";
  viewers.type = EventKind::Viewers;
  viewers.ts = "t";
  viewers.viewers = tiktok_decoder::LiveViewers{1234, 50};

  const std::string user = R"("uniqueId":"ana","nickname":"Ana","avatarUrl":"https://a/x.png",)";
  const std::pair<LiveEvent, std::string> cases[] = {
      {like, R"({"id":"tt:1","type":"like","ts":"2026-12-14T17:20:05.123Z",)" + user +
                 R"("giftName":null,"giftImageUrl":null,"count":15,"streakTotal":null,"streakEnded":null,"text":null,)"
                 R"("likeTotal":900,"viewersCurrent":null,"months":null})"},
      {gift, R"({"id":"tt:1","type":"gift","ts":"2026-12-14T17:20:05.123Z",)" + user +
                 R"("giftName":"Rose","giftImageUrl":"https://g/r.png","count":2,"streakTotal":3,"streakEnded":false,)"
                 R"("text":null,"likeTotal":null,"viewersCurrent":null,"months":null})"},
      {plain_gift, R"({"id":"tt:1","type":"gift","ts":"2026-12-14T17:20:05.123Z",)" + user +
                       R"("giftName":"9","giftImageUrl":"https://g/9.png","count":4,"streakTotal":null,"streakEnded":null,)"
                       R"("text":null,"likeTotal":null,"viewersCurrent":null,"months":null})"},
      {with_user(EventKind::Join), R"({"id":"tt:1","type":"join","ts":"2026-12-14T17:20:05.123Z",)" + user +
                                       R"("giftName":null,"giftImageUrl":null,"count":null,"streakTotal":null,)"
                                       R"("streakEnded":null,"text":null,"likeTotal":null,"viewersCurrent":null,"months":null})"},
      {comment, R"({"id":"tt:1","type":"comment","ts":"2026-12-14T17:20:05.123Z",)" + user +
                    R"("giftName":null,"giftImageUrl":null,"count":null,"streakTotal":null,"streakEnded":null,)"
                    R"("text":"hola","likeTotal":null,"viewersCurrent":null,"months":null})"},
      {subscribe, R"({"id":"tt:1","type":"subscribe","ts":"2026-12-14T17:20:05.123Z",)" + user +
                      R"("giftName":null,"giftImageUrl":null,"count":null,"streakTotal":null,"streakEnded":null,)"
                      R"("text":null,"likeTotal":null,"viewersCurrent":null,"months":3})"},
      {viewers, R"({"id":"ag:x","type":"viewers","ts":"t","uniqueId":null,"nickname":null,"avatarUrl":null,)"
                R"("giftName":null,"giftImageUrl":null,"count":null,"streakTotal":null,"streakEnded":null,"text":null,)"
                R"("likeTotal":null,"viewersCurrent":1234,"months":null})"},
  };
  for (const auto& [event, text] : cases) {
    SCOPED_TRACE(tiktok_decoder::as_str(event.type));
    EXPECT_EQ(json::to_text(json::write(FeedItem::from(event))), text);
  }
}

}  // namespace
}  // namespace feed_item_test
}  // namespace qv::app::capture
