// Tests of the LiveEvent JSON form (every key, in order, nulls for absent parts) and of LiveCounters.
#include "qv/tiktok_decoder/live_event.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "qv/json/writer.hpp"
#include "qv/text/time_format.hpp"
#include "qv/tiktok_decoder/live_counters.hpp"

namespace qv::tiktok_decoder {
namespace live_event_test {
namespace {

text::Uuid uuid(std::string_view text) { return *text::Uuid::parse_canonical(text); }

LiveEvent streak_gift() {
  LiveEvent event;
  event.id = "tt:42";
  event.type = EventKind::Gift;
  event.ts = text::format_utc_millis(1'797'268'805'123);  // 2026-12-14T17:20:05.123Z
  event.live_id = uuid("01890a5d-ac96-774b-bcce-b302099a8057");
  event.room_id = "7300000000000000001";
  event.user = LiveUser{"6800000000000000001", "rosa.fan", "Rosa", "https://p16.example/a.jpg",
                        LiveBadges{false, true, true, false, 12, 27}};
  event.gift = LiveGift{"5655", "Rose", "https://p16.example/rose.png", std::nullopt, 2, 1, 2, true,
                        LiveStreak{"9100000000000000001", 3, false}};
  return event;
}

TEST(LiveEventJson, GiftWithStreakHasEveryKeyInOrder) {
  EXPECT_EQ(json::to_text(streak_gift().to_json()),
            R"({"v":1,"id":"tt:42","type":"gift","ts":"2026-12-14T17:20:05.123Z",)"
            R"("live_id":"01890a5d-ac96-774b-bcce-b302099a8057","game_id":null,"room_id":"7300000000000000001",)"
            R"("test":false,"user":{"user_id":"6800000000000000001","unique_id":"rosa.fan","nickname":"Rosa",)"
            R"("avatar_url":"https://p16.example/a.jpg","badges":{"moderator":false,"subscriber":true,)"
            R"("follower":true,"top_gifter":false,"fan_club_level":12,"gifter_level":27}},)"
            R"("gift":{"gift_id":"5655","name":"Rose","image_url":"https://p16.example/rose.png",)"
            R"("roblox_image_id":null,"count":2,"diamonds_unit":1,"diamonds_total":2,"streakable":true,)"
            R"("streak":{"streak_id":"9100000000000000001","total":3,"ended":false}},)"
            R"("comment":null,"like":null,"viewers":null,"subscribe":null})");
}

TEST(LiveEventJson, EachPartHasItsOwnForm) {
  struct Case {
    const char* name;
    std::function<void(LiveEvent&)> fill;
    const char* key;
    const char* json;
  };
  const Case cases[] = {
      {"plain gift", [](LiveEvent& e) { e.gift = LiveGift{"1", "1", "u", std::nullopt, 1, 0, 0, false, std::nullopt}; },
       "gift",
       R"({"gift_id":"1","name":"1","image_url":"u","roblox_image_id":null,"count":1,"diamonds_unit":0,)"
       R"("diamonds_total":0,"streakable":false,"streak":null})"},
      {"comment", [](LiveEvent& e) { e.comment = "hola"; }, "comment", R"({"text":"hola"})"},
      {"like", [](LiveEvent& e) { e.like = LiveLike{15, 900}; }, "like", R"({"count":15,"total":900})"},
      {"viewers without unique", [](LiveEvent& e) { e.viewers = LiveViewers{1234, std::nullopt}; }, "viewers",
       R"({"current":1234,"total_unique":null})"},
      {"viewers with unique", [](LiveEvent& e) { e.viewers = LiveViewers{5, 9}; }, "viewers",
       R"({"current":5,"total_unique":9})"},
      {"subscribe", [](LiveEvent& e) { e.subscribe = 3U; }, "subscribe", R"({"months":3})"},
      {"game id", [](LiveEvent& e) { e.game_id = uuid("0190a5d1-0000-7000-8000-000000000001"); }, "game_id",
       R"("0190a5d1-0000-7000-8000-000000000001")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveEvent event;
    c.fill(event);
    const json::OrderedValue out = event.to_json();
    ASSERT_EQ(out.size(), 14U);
    EXPECT_EQ(json::to_text(out[c.key]), c.json);
  }
}

TEST(LiveEventJson, KeysAndTypesOfAViewersEvent) {
  LiveEvent event;
  event.id = "ag:0190a5d1-0000-7000-8000-000000000002";
  event.type = EventKind::Viewers;
  event.ts = "2026-12-14T17:20:05.000Z";
  event.room_id = "0";
  event.viewers = LiveViewers{7, std::nullopt};
  const json::OrderedValue out = event.to_json();
  std::vector<std::string> keys;
  for (const auto& item : out.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "id", "type", "ts", "live_id", "game_id", "room_id", "test", "user",
                                            "gift", "comment", "like", "viewers", "subscribe"}));
  EXPECT_TRUE(out["user"].is_null());
  EXPECT_TRUE(out["room_id"].is_string());
  EXPECT_EQ(out["type"], "viewers");
}

TEST(LiveEventJson, EmbeddedInARecordKeepsItsOrder) {
  const LiveEvent event = streak_gift();
  const json::OrderedValue wrapped = json::write(std::vector<LiveEvent>{event});
  EXPECT_EQ(json::to_text(wrapped[0]), json::to_text(event.to_json()));
}

TEST(EventTime, ThreeFractionDigitsAndZ) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1'797'268'805'123, "2026-12-14T17:20:05.123Z"},
      {1'797'268'805'000, "2026-12-14T17:20:05.000Z"},
      {1'797'268'805'005, "2026-12-14T17:20:05.005Z"},
      {0, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(text::format_utc_millis(ms), text);
}

TEST(EventKindNames, InDeclaredOrder) {
  const char* names[] = {"gift", "comment", "like", "follow", "share", "subscribe", "join", "viewers"};
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(as_str(static_cast<EventKind>(i)), names[i]);
}

LiveEvent kind_event(EventKind kind) {
  LiveEvent event;
  event.type = kind;
  return event;
}

TEST(LiveCounters, FoldTable) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  LiveEvent gift = kind_event(EventKind::Gift);
  gift.gift = LiveGift{"1", "1", "u", std::nullopt, 5, 10, 50, false, std::nullopt};
  LiveEvent like = kind_event(EventKind::Like);
  like.like = LiveLike{15, 900'000};
  LiveEvent viewers = kind_event(EventKind::Viewers);
  viewers.viewers = LiveViewers{321, std::nullopt};
  LiveEvent test_gift = gift;
  test_gift.test = true;

  struct Case {
    const char* name;
    LiveCounters before;
    LiveEvent event;
    LiveCounters after;
  };
  const Case cases[] = {
      {"gift adds diamonds and units", {}, gift, {.diamonds = 50, .gifts = 5}},
      {"like adds its count, not the total", {.likes = 1}, like, {.likes = 16}},
      {"comment", {}, kind_event(EventKind::Comment), {.comments = 1}},
      {"follow", {}, kind_event(EventKind::Follow), {.follows = 1}},
      {"share", {}, kind_event(EventKind::Share), {.shares = 1}},
      {"subscribe", {}, kind_event(EventKind::Subscribe), {.subscribes = 1}},
      {"join changes nothing", {.gifts = 3}, kind_event(EventKind::Join), {.gifts = 3}},
      {"viewers replaces", {.viewers = 1000}, viewers, {.viewers = 321}},
      {"gift without its part", {}, kind_event(EventKind::Gift), {}},
      {"test event changes nothing", {.comments = 2}, test_gift, {.comments = 2}},
      {"saturates", {.diamonds = kMax - 1, .gifts = kMax, .likes = kMax}, gift,
       {.diamonds = kMax, .gifts = kMax, .likes = kMax}},
      {"likes saturate", {.likes = kMax - 3}, like, {.likes = kMax}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveCounters counters = c.before;
    counters.apply(c.event);
    EXPECT_EQ(counters, c.after);
  }
}

TEST(LiveCounters, JsonKeysInOrder) {
  EXPECT_EQ(json::to_text(json::write(LiveCounters{1, 2, 3, 4, 5, 6, 7, 8})),
            R"({"diamonds":1,"gifts":2,"likes":3,"comments":4,"viewers":5,"follows":6,"shares":7,"subscribes":8})");
}

}  // namespace
}  // namespace live_event_test
}  // namespace qv::tiktok_decoder
