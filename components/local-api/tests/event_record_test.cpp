// Tests of `read_event`: what the capture writer produces reads back equal, and the reader's
// failures name the first bad value.
#include <gtest/gtest.h>

#include <functional>

#include "qv/local_api/event_record.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::local_api {
namespace event_record_test {
namespace {

namespace td = tiktok_decoder;

td::LiveEvent gift_event() {
  td::LiveEvent event;
  event.id = "tt:7300000000000000001";
  event.type = td::EventKind::Gift;
  event.ts = "2024-05-01T10:00:00.123Z";
  event.live_id = *text::Uuid::parse_canonical("0190a000-0000-7000-8000-00000000000a");
  event.room_id = "7300000000000000000";
  td::LiveUser user;
  user.user_id = "6800000000000000001";
  user.unique_id = "viewer.one";
  user.nickname = "Viewer One";
  user.avatar_url = "https://p16.example/a.webp";
  user.badges.moderator = true;
  user.badges.fan_club_level = 12;
  user.badges.gifter_level = 4294967295U;
  event.user = user;
  td::LiveGift gift;
  gift.gift_id = "5655";
  gift.name = "Rose";
  gift.image_url = "https://p16.example/rose.webp";
  gift.roblox_image_id = "rbxassetid://1";
  gift.count = 3;
  gift.diamonds_unit = 1;
  gift.diamonds_total = 3;
  gift.streakable = true;
  gift.streak = td::LiveStreak{"s-1", 3, false};
  event.gift = gift;
  return event;
}

json::Value tree(const td::LiveEvent& event) { return json::to_sorted(event.to_json()); }

// The fields of a LiveEvent as the reader should see them.
Event expected_from(const td::LiveEvent& in) {
  Event out;
  out.v = in.v;
  out.id = in.id;
  out.type = in.type;
  out.ts = in.ts;
  out.live_id = in.live_id.to_string();
  if (in.game_id) out.game_id = in.game_id->to_string();
  out.room_id = in.room_id;
  out.test = in.test;
  if (in.user) {
    const auto& b = in.user->badges;
    out.user = User{in.user->user_id, in.user->unique_id, in.user->nickname, in.user->avatar_url,
                    Badges{b.moderator, b.subscriber, b.follower, b.top_gifter, b.fan_club_level, b.gifter_level}};
  }
  if (in.gift) {
    const auto& g = *in.gift;
    std::optional<Streak> streak;
    if (g.streak) streak = Streak{g.streak->streak_id, g.streak->total, g.streak->ended};
    out.gift = Gift{g.gift_id, g.name, g.image_url, g.roblox_image_id, g.count, g.diamonds_unit, g.diamonds_total,
                    g.streakable, streak};
  }
  if (in.comment) out.comment = Comment{*in.comment};
  if (in.like) out.like = Like{in.like->count, in.like->total};
  if (in.viewers) out.viewers = Viewers{in.viewers->current, in.viewers->total_unique};
  if (in.subscribe) out.subscribe = Subscribe{*in.subscribe};
  return out;
}

TEST(ReadEvent, EverythingTheCaptureWriterWritesReadsBackEqual) {
  std::vector<td::LiveEvent> events;
  events.push_back(gift_event());
  auto no_streak = gift_event();
  no_streak.gift->streak.reset();
  no_streak.gift->roblox_image_id.reset();
  events.push_back(no_streak);
  td::LiveEvent bare;  // every sub-record null
  bare.type = td::EventKind::Follow;
  bare.id = "tt:1";
  bare.ts = "2024-05-01T10:00:00.000Z";
  bare.room_id = "0";
  events.push_back(bare);
  auto comment = bare;
  comment.type = td::EventKind::Comment;
  comment.comment = "hola";
  comment.game_id = *text::Uuid::parse_canonical("0190b000-0000-7000-8000-00000000000b");
  comment.test = true;
  events.push_back(comment);
  auto like = bare;
  like.type = td::EventKind::Like;
  like.like = td::LiveLike{15, 18446744073709551615ULL};
  events.push_back(like);
  auto viewers = bare;
  viewers.type = td::EventKind::Viewers;
  viewers.viewers = td::LiveViewers{120, 4000};
  events.push_back(viewers);
  auto viewers_without_unique = viewers;
  viewers_without_unique.viewers->total_unique.reset();
  events.push_back(viewers_without_unique);
  auto subscribe = bare;
  subscribe.type = td::EventKind::Subscribe;
  subscribe.subscribe = 4294967295U;
  events.push_back(subscribe);

  for (const auto& event : events) {
    SCOPED_TRACE(json::to_text(tree(event)));
    const auto read = read_event(tree(event));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, expected_from(event));
  }
}

TEST(ReadEvent, ReaderRulesAndTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
    const char* error;  // null: reads
  };
  const Case cases[] = {
      {"an extra key is skipped", [](json::Value& r) { r["actions"] = json::Value::array({1, 2}); }, nullptr},
      {"game_id absent", [](json::Value& r) { r.erase("game_id"); }, nullptr},
      {"room_id absent", [](json::Value& r) { r.erase("room_id"); }, "missing field `room_id`"},
      {"type with a capital", [](json::Value& r) { r["type"] = "Gift"; },
       "unknown variant `Gift`, expected one of `gift`, `comment`, `like`, `follow`, `share`, `subscribe`, `join`, "
       "`viewers`"},
      {"type as a single-key map", [](json::Value& r) { r["type"] = {{"gift", nullptr}}; }, nullptr},
      {"type as a map of two keys", [](json::Value& r) { r["type"] = {{"gift", nullptr}, {"like", nullptr}}; },
       "invalid value: map, expected map with a single key"},
      {"type as a number", [](json::Value& r) { r["type"] = 0; }, "invalid type: integer `0`, expected string or map"},
      {"v 256", [](json::Value& r) { r["v"] = 256; }, "invalid value: integer `256`, expected u8"},
      {"v -1", [](json::Value& r) { r["v"] = -1; }, "invalid value: integer `-1`, expected u8"},
      {"v 300", [](json::Value& r) { r["v"] = 300; }, "invalid value: integer `300`, expected u8"},
      {"test 0", [](json::Value& r) { r["test"] = 0; }, "invalid type: integer `0`, expected a boolean"},
      {"viewers with only current",
       [](json::Value& r) { r["viewers"] = {{"current", 3}}; }, nullptr},
      {"viewers with only total_unique", [](json::Value& r) { r["viewers"] = {{"total_unique", 3}}; },
       "missing field `current`"},
      {"a count above u32 reads", [](json::Value& r) { r["gift"]["count"] = 4294967296ULL; }, nullptr},
      {"a count written 2.0", [](json::Value& r) { r["gift"]["count"] = 2.0; },
       "invalid type: floating point `2.0`, expected u64"},
      {"an empty user", [](json::Value& r) { r["user"] = json::Value::object(); }, "missing field `user_id`"},
      {"comment and v both bad: comment comes first in key order",
       [](json::Value& r) {
         r["comment"] = 5;
         r["v"] = "x";
       },
       "invalid type: integer `5`, expected struct Comment"},
      {"a record that is no object", [](json::Value& r) { r = "text"; },
       R"(invalid type: string "text", expected struct Event)"},
      {"an array too short", [](json::Value& r) { r = json::Value::array({1, "id"}); },
       "invalid length 2, expected struct Event with 14 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::Value record = tree(gift_event());
    c.change(record);
    const auto read = read_event(record);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << read.error();
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST(ReadEvent, ArrayFormTakesValuesInDeclarationOrder) {
  const json::Value record = json::Value::array(
      {1, "tt:1", "join", "2024-05-01T10:00:00.000Z", "live", nullptr, "0", false});
  const auto read = read_event(record);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->type, EventKind::Join);
  EXPECT_FALSE(read->user);
}

TEST(ReadEvent, ARepeatedKeyKeepsItsLastValue) {
  const json::Value record = json::Value::parse(
      R"({"v":1,"id":"a","type":"join","ts":"first","ts":"second","live_id":"l","room_id":"0","test":false})");
  EXPECT_EQ(read_event(record)->ts, "second");
}

}  // namespace
}  // namespace event_record_test
}  // namespace qv::local_api
