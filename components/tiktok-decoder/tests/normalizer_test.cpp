// Tests of message normalisation: gifts, comments, likes, joins, follows, shares, subscriptions,
// viewer counts, control codes, duplicate suppression and unknown methods.
#include "qv/tiktok_decoder/normalizer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "normalizer_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::tiktok_decoder {
namespace normalizer_test {
namespace {

using testing::NormalizerFixture;
using testing::viewer;
namespace webcast = testing::webcast;

constexpr const char* kGiftImage = "https://api.quorvane.test/v1/media/gifts/";

struct PlainGiftCase {
  const char* name;
  webcast::GiftMessageFields fields;
  std::function<void(const LiveGift&)> check;  // empty: no event
};

TEST(PlainGifts, Table) {
  const std::string long_name(130, 'n');
  const PlainGiftCase cases[] = {
      {"count 0 counts 1", {.gift_id = 1, .repeat_count = 0, .gift = webcast::GiftFields{.id = 77, .diamond_count = 3}},
       [](const LiveGift& g) {
         EXPECT_EQ(g.count, 1U);
         EXPECT_EQ(g.diamonds_total, 3U);
         EXPECT_FALSE(g.streakable);
         EXPECT_FALSE(g.streak.has_value());
       }},
      {"count capped at a million", {.repeat_count = 2'000'000, .gift = webcast::GiftFields{.id = 77, .diamond_count = 2}},
       [](const LiveGift& g) {
         EXPECT_EQ(g.count, 1'000'000U);
         EXPECT_EQ(g.diamonds_total, 2'000'000U);
       }},
      {"negative count counts 1", {.repeat_count = -5, .gift = webcast::GiftFields{.id = 77}},
       [](const LiveGift& g) { EXPECT_EQ(g.count, 1U); }},
      {"diamonds clamped", {.repeat_count = 2, .gift = webcast::GiftFields{.id = 77, .diamond_count = 3'000'000}},
       [](const LiveGift& g) {
         EXPECT_EQ(g.diamonds_unit, 1'000'000U);
         EXPECT_EQ(g.diamonds_total, 2'000'000U);
       }},
      {"negative diamonds read as 0", {.repeat_count = 2, .gift = webcast::GiftFields{.id = 77, .diamond_count = -9}},
       [](const LiveGift& g) { EXPECT_EQ(g.diamonds_unit, 0U); }},
      {"name trimmed", {.gift = webcast::GiftFields{.id = 77, .name = " \tRosa\u3000"}},
       [](const LiveGift& g) { EXPECT_EQ(g.name, "Rosa"); }},
      {"name of spaces only is the id", {.gift = webcast::GiftFields{.id = 77, .name = "   "}},
       [](const LiveGift& g) { EXPECT_EQ(g.name, "77"); }},
      {"name cut to 128 characters", {.gift = webcast::GiftFields{.id = 77, .name = long_name}},
       [](const LiveGift& g) { EXPECT_EQ(g.name, std::string(128, 'n')); }},
      {"without the gift part", {.gift_id = 5907, .repeat_count = 4},
       [](const LiveGift& g) {
         EXPECT_EQ(g.gift_id, "5907");
         EXPECT_EQ(g.name, "5907");
         EXPECT_EQ(g.image_url, std::string(kGiftImage) + "5907.png");
         EXPECT_EQ(g.diamonds_unit, 0U);
         EXPECT_FALSE(g.streakable);
         EXPECT_EQ(g.count, 4U);
       }},
      {"gift part with id 0 falls back to gift_id", {.gift_id = 5907, .gift = webcast::GiftFields{.id = 0, .type = 0}},
       [](const LiveGift& g) { EXPECT_EQ(g.gift_id, "5907"); }},
      {"gift part id wins", {.gift_id = 5907, .gift = webcast::GiftFields{.id = 12}},
       [](const LiveGift& g) { EXPECT_EQ(g.gift_id, "12"); }},
      {"no gift id at all", {.gift_id = 0, .gift = webcast::GiftFields{.id = 0}}, {}},
      {"negative gift id", {.gift_id = -3}, {}},
      {"only plain-HTTP pictures give the cloud picture",
       {.gift = webcast::GiftFields{.id = 77, .image = {"http://a.example/x.png"}, .icon = {"http://b.example/y.png"}}},
       [](const LiveGift& g) { EXPECT_EQ(g.image_url, std::string(kGiftImage) + "77.png"); }},
      {"the icon is the second choice",
       {.gift = webcast::GiftFields{.id = 77, .image = {"https://bad example/x.png"}, .icon = {"https://b.example/y.png"}}},
       [](const LiveGift& g) { EXPECT_EQ(g.image_url, "https://b.example/y.png"); }},
      {"the image is the first choice",
       {.gift = webcast::GiftFields{.id = 77, .image = {"https://a.example/x.png"}, .icon = {"https://b.example/y.png"}}},
       [](const LiveGift& g) { EXPECT_EQ(g.image_url, "https://a.example/x.png"); }},
  };
  for (const PlainGiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    NormalizerFixture f;
    webcast::GiftMessageFields fields = c.fields;
    fields.base = {.message_id = 9, .room_id = testing::kRoom};
    fields.user = viewer(500);
    const NormalizeOutcome outcome = f.feed("WebcastGiftMessage", webcast::gift_message(fields), 9);
    const LiveEvent* event = NormalizerFixture::event_of(outcome);
    if (!c.check) {
      EXPECT_EQ(event, nullptr);
      continue;
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, EventKind::Gift);
    ASSERT_TRUE(event->gift.has_value());
    EXPECT_FALSE(event->gift->roblox_image_id.has_value());
    c.check(*event->gift);
  }
}

TEST(Events, CommonFieldsOfEveryEvent) {
  NormalizerFixture f;
  const auto outcome = f.feed(
      "WebcastChatMessage",
      webcast::chat_message({.base = {.message_id = 42, .room_id = testing::kRoom}, .user = viewer(5), .content = "hola"}),
      42);
  const LiveEvent* event = NormalizerFixture::event_of(outcome);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->v, 1);
  EXPECT_EQ(event->id, "tt:42");
  EXPECT_EQ(event->ts, "2026-12-14T17:20:05.123Z");
  EXPECT_EQ(event->live_id, f.live_id);
  EXPECT_FALSE(event->game_id.has_value());
  EXPECT_EQ(event->room_id, "7300000000000000001");
  EXPECT_FALSE(event->test);
  EXPECT_FALSE(event->gift || event->like || event->viewers || event->subscribe);

  const auto without_room = f.feed("WebcastChatMessage", webcast::chat_message({.user = viewer(5), .content = "x"}), 0, 0);
  const LiveEvent* generated = NormalizerFixture::event_of(without_room);
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(generated->room_id, "0");
  ASSERT_EQ(generated->id.size(), 3 + text::Uuid::kTextLength);
  EXPECT_TRUE(generated->id.starts_with("ag:"));
  EXPECT_EQ(text::Uuid::parse_canonical(generated->id.substr(3))->version(), 7U);
}

// One message of each method with a viewer, for the table below.
struct UserEventCase {
  const char* name;
  std::string method;
  std::function<std::string(std::optional<webcast::UserFields>)> payload;
  std::function<void(const std::optional<LiveEvent>&)> check;
};

std::optional<LiveEvent> as_event(const NormalizeOutcome& outcome) {
  if (const LiveEvent* event = NormalizerFixture::event_of(outcome)) return *event;
  return std::nullopt;
}

void expect_none(const std::optional<LiveEvent>& event) { EXPECT_FALSE(event.has_value()); }

TEST(Events, MethodTable) {
  const std::string long_comment = std::string(999, 'a') + "ñé";  // 1001 characters
  const UserEventCase cases[] = {
      {"comment", "WebcastChatMessage",
       [](auto u) { return webcast::chat_message({.user = u, .content = " hola "}); },
       [](const auto& e) {
         ASSERT_TRUE(e);
         EXPECT_EQ(e->type, EventKind::Comment);
         EXPECT_EQ(e->comment, " hola ");
       }},
      {"comment cut to 1000 characters", "WebcastChatMessage",
       [&](auto u) { return webcast::chat_message({.user = u, .content = long_comment}); },
       [](const auto& e) {
         ASSERT_TRUE(e);
         EXPECT_EQ(e->comment, std::string(999, 'a') + "ñ");
       }},
      {"empty comment", "WebcastChatMessage", [](auto u) { return webcast::chat_message({.user = u}); }, expect_none},
      {"comment that is not UTF-8", "WebcastChatMessage",
       [](auto u) { return webcast::chat_message({.user = u, .content = "ok\xFF"}); }, expect_none},
      {"like", "WebcastLikeMessage", [](auto u) { return webcast::like_message({.count = 15, .total = 900, .user = u}); },
       [](const auto& e) {
         ASSERT_TRUE(e);
         EXPECT_EQ(e->type, EventKind::Like);
         EXPECT_EQ(e->like, (LiveLike{15, 900}));
       }},
      {"like clamps", "WebcastLikeMessage",
       [](auto u) { return webcast::like_message({.count = 2'000'000, .total = 5'000'000'000'000, .user = u}); },
       [](const auto& e) { EXPECT_EQ(e->like, (LiveLike{1'000'000, 1'000'000'000'000})); }},
      {"like with a negative total", "WebcastLikeMessage",
       [](auto u) { return webcast::like_message({.count = 1, .total = -5, .user = u}); },
       [](const auto& e) { EXPECT_EQ(e->like, (LiveLike{1, 0})); }},
      {"like of count 0", "WebcastLikeMessage", [](auto u) { return webcast::like_message({.count = 0, .user = u}); },
       expect_none},
      {"like of negative count", "WebcastLikeMessage",
       [](auto u) { return webcast::like_message({.count = -2, .user = u}); }, expect_none},
      {"join", "WebcastMemberMessage", [](auto u) { return webcast::member_message({.user = u, .value = 1}); },
       [](const auto& e) {
         ASSERT_TRUE(e);
         EXPECT_EQ(e->type, EventKind::Join);
         EXPECT_FALSE(e->gift || e->comment || e->like || e->viewers || e->subscribe);
       }},
      {"member action 2", "WebcastMemberMessage", [](auto u) { return webcast::member_message({.user = u, .value = 2}); },
       expect_none},
      {"follow", "WebcastSocialMessage", [](auto u) { return webcast::social_message({.user = u, .value = 1}); },
       [](const auto& e) { EXPECT_EQ(e->type, EventKind::Follow); }},
      {"share", "WebcastSocialMessage", [](auto u) { return webcast::social_message({.user = u, .value = 3}); },
       [](const auto& e) { EXPECT_EQ(e->type, EventKind::Share); }},
      {"social action 2", "WebcastSocialMessage", [](auto u) { return webcast::social_message({.user = u, .value = 2}); },
       expect_none},
      {"subscribe", "WebcastSubNotifyMessage", [](auto u) { return webcast::sub_notify_message({.user = u, .value = 5}); },
       [](const auto& e) {
         EXPECT_EQ(e->type, EventKind::Subscribe);
         EXPECT_EQ(e->subscribe, 5U);
       }},
      {"subscribe months 0", "WebcastSubNotifyMessage",
       [](auto u) { return webcast::sub_notify_message({.user = u, .value = 0}); },
       [](const auto& e) { EXPECT_EQ(e->subscribe, 1U); }},
      {"subscribe months capped", "WebcastSubNotifyMessage",
       [](auto u) { return webcast::sub_notify_message({.user = u, .value = 5000}); },
       [](const auto& e) { EXPECT_EQ(e->subscribe, 1200U); }},
      {"gift", "WebcastGiftMessage",
       [](auto u) { return webcast::gift_message({.gift_id = 3, .user = u}); },
       [](const auto& e) { EXPECT_EQ(e->type, EventKind::Gift); }},
  };
  qv::log::ScopedCapture logs;  // the ignored social action logs at debug level
  for (const UserEventCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      NormalizerFixture f;
      c.check(as_event(f.feed(c.method, c.payload(viewer(500)), 1)));
    }
    // No user, or a user whose id is below 1: no event from any of these methods.
    for (const std::optional<webcast::UserFields>& missing :
         {std::optional<webcast::UserFields>(), std::optional<webcast::UserFields>(webcast::UserFields{.id = 0}),
          std::optional<webcast::UserFields>(webcast::UserFields{.id = -7})}) {
      NormalizerFixture f;
      EXPECT_FALSE(as_event(f.feed(c.method, c.payload(missing), 1)).has_value());
    }
  }
}

TEST(Events, PayloadThatDoesNotReadGivesNothing) {
  for (const char* method : {"WebcastGiftMessage", "WebcastChatMessage", "WebcastLikeMessage", "WebcastMemberMessage",
                             "WebcastSocialMessage", "WebcastSubNotifyMessage", "WebcastRoomUserSeqMessage",
                             "WebcastControlMessage"}) {
    NormalizerFixture f;
    qv::log::ScopedCapture logs;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(f.feed(method, "\x08", 1))) << method;
    EXPECT_TRUE(logs.events().empty()) << method;
  }
}

TEST(Events, IgnoredSocialActionIsLoggedAtDebug) {
  NormalizerFixture f;
  qv::log::ScopedCapture logs;
  (void)f.feed("WebcastSocialMessage",
               webcast::social_message({.base = {.display_key = "pm_mt_guidance_share"}, .user = viewer(5), .value = 7}), 1);
  (void)f.feed("WebcastSocialMessage", webcast::social_message({.user = viewer(5), .value = 9}), 2);
  const auto events = logs.sink().events_with_key("capture.social.ignored");
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].level, qv::log::Level::Debug);
  EXPECT_EQ(std::get<std::int64_t>(*events[0].field("action")), 7);
  EXPECT_EQ(events[0].text("key"), "pm_mt_guidance_share");
  EXPECT_EQ(events[1].text("key"), "");
}

TEST(Control, ActionsToCodes) {
  const std::pair<std::int32_t, std::optional<std::uint8_t>> cases[] = {
      {0, std::nullopt}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [action, code] : cases) {
    SCOPED_TRACE(action);
    NormalizerFixture f;
    const NormalizeOutcome outcome = f.feed("WebcastControlMessage", webcast::control_message({.action = action}), 1);
    if (!code) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome));
    } else {
      ASSERT_TRUE(std::holds_alternative<ControlCode>(outcome));
      EXPECT_EQ(std::get<ControlCode>(outcome).code, *code);
    }
  }
}

TEST(Viewers, FirstCountAtOnceLaterOnesThroughTheTick) {
  NormalizerFixture f;
  auto first = as_event(
      f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = 1234, .total_user = 0}), 77));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, EventKind::Viewers);
  EXPECT_TRUE(first->id.starts_with("ag:")) << "never the message id";
  EXPECT_EQ(first->viewers, (LiveViewers{1234, std::nullopt}));
  EXPECT_FALSE(first->user.has_value());
  EXPECT_EQ(json::to_text(first->to_json()["viewers"]), R"({"current":1234,"total_unique":null})");

  EXPECT_FALSE(as_event(f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = 1300, .total_user = 50}), 78)));
  f.advance(9'999);
  EXPECT_FALSE(f.normalizer.viewers_due(f.live_id, f.time).has_value()) << "less than 10 s";
  f.advance(1);
  auto due = f.normalizer.viewers_due(f.live_id, f.time);
  ASSERT_TRUE(due.has_value());
  EXPECT_EQ(due->viewers, (LiveViewers{1300, 50}));
  EXPECT_EQ(due->ts, text::format_utc_millis(f.time.wall_ms));
  EXPECT_EQ(due->room_id, std::to_string(testing::kRoom));

  f.advance(20'000);
  EXPECT_FALSE(f.normalizer.viewers_due(f.live_id, f.time).has_value()) << "nothing changed";
  (void)f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = 1300, .total_user = 51}), 79);
  EXPECT_TRUE(f.normalizer.viewers_due(f.live_id, f.time).has_value()) << "total_unique changed";
}

TEST(Viewers, CountsAreClamped) {
  const std::tuple<std::int64_t, std::int64_t, LiveViewers> cases[] = {
      {-5, -1, {0, std::nullopt}},
      {200'000'000, 2'000'000'000, {100'000'000, 1'000'000'000}},
      {7, 1, {7, 1}},
  };
  for (const auto& [total, total_user, expected] : cases) {
    NormalizerFixture f;
    auto event = as_event(
        f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = total, .total_user = total_user}), 1));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->viewers, expected);
  }
}

std::string chat(std::int64_t id) {
  return webcast::chat_message({.base = {.message_id = id}, .user = viewer(5), .content = "c"});
}

TEST(Duplicates, WindowOf2048Ids) {
  NormalizerFixture f;
  EXPECT_TRUE(as_event(f.feed("WebcastChatMessage", chat(42), 42)));
  EXPECT_FALSE(as_event(f.feed("WebcastChatMessage", chat(42), 42))) << "a repeat";
  // A repeat is dropped before its method or payload is looked at.
  EXPECT_FALSE(as_event(f.feed("WebcastLikeMessage", webcast::like_message({.count = 1, .user = viewer(5)}), 42)));
  for (std::uint64_t id = 1000; id < 1000 + 2047; ++id) (void)f.feed("WebcastChatMessage", chat(1), id);
  EXPECT_FALSE(as_event(f.feed("WebcastChatMessage", chat(42), 42))) << "still among the last 2048";
  (void)f.feed("WebcastChatMessage", chat(1), 5000);
  EXPECT_TRUE(as_event(f.feed("WebcastChatMessage", chat(42), 42))) << "2048 other ids later";
}

TEST(Duplicates, IdZeroIsNeverARepeat) {
  NormalizerFixture f;
  auto a = as_event(f.feed("WebcastChatMessage", chat(0), 0));
  auto b = as_event(f.feed("WebcastChatMessage", chat(0), 0));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->id.starts_with("ag:"));
  EXPECT_NE(a->id, b->id);
}

TEST(UnknownMethods, ReportedOncePerLiveAndCappedAt256Names) {
  NormalizerFixture f;
  qv::log::ScopedCapture logs;
  for (int i = 0; i < 100; ++i) (void)f.feed("WebcastGoalUpdateMessage", "", 0);
  EXPECT_EQ(logs.count("capture.message.unknown"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("capture.message.unknown")[0].text("method"), "WebcastGoalUpdateMessage");
  EXPECT_EQ(logs.sink().events_with_key("capture.message.unknown")[0].level, qv::log::Level::Warn);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.feed("webcastchatmessage", chat(3), 3))) << "exact names only";

  f.normalizer.reset();
  (void)f.feed("WebcastGoalUpdateMessage", "", 0);
  EXPECT_EQ(logs.count("capture.message.unknown"), 3U) << "once more in the next live";

  f.normalizer.reset();
  for (int i = 0; i < 1000; ++i) (void)f.feed("Method" + std::to_string(i), "", 0);
  EXPECT_EQ(f.normalizer.unknown_method_count(), MessageNormalizer::kMaxUnknownMethods);
  EXPECT_EQ(logs.count("capture.message.unknown"), 3U + MessageNormalizer::kMaxUnknownMethods);
}

TEST(LiveReset, ForgetsIdsViewersAndStreaks) {
  NormalizerFixture f;
  (void)f.feed("WebcastChatMessage", chat(42), 42);
  (void)f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = 5}), 43);
  (void)f.feed("WebcastGiftMessage",
               webcast::gift_message({.repeat_count = 3, .user = viewer(5), .group_id = 1,
                                      .gift = webcast::GiftFields{.id = 9, .type = 1}}),
               44);
  f.normalizer.reset();
  EXPECT_TRUE(as_event(f.feed("WebcastChatMessage", chat(42), 42)));
  EXPECT_TRUE(as_event(f.feed("WebcastRoomUserSeqMessage", webcast::viewers_message({.total = 5}), 43)));
  EXPECT_TRUE(f.normalizer.close_streaks(f.time).empty());
}

}  // namespace
}  // namespace normalizer_test
}  // namespace qv::tiktok_decoder
