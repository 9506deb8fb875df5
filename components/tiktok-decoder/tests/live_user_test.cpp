// Tests of the viewer record: handle, nickname, avatar choice, badges and levels, usable URLs.
#include "qv/tiktok_decoder/live_user.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"

namespace qv::tiktok_decoder {
namespace live_user_test {
namespace {

namespace webcast = qv::testing::webcast;

constexpr std::string_view kDefaultAvatar = "https://api.quorvane.test/v1/media/avatars/default.png";

std::optional<LiveUser> build(const webcast::UserFields& fields) {
  static std::deque<std::string> payloads;  // the read User points into its bytes
  payloads.push_back(webcast::user(fields));
  auto user = wire::read<User>(text::as_bytes(payloads.back()));
  EXPECT_TRUE(user.has_value());
  return build_live_user(*user, kDefaultAvatar);
}

TEST(LiveUserBuild, IdentityAndAvatar) {
  const std::string long_handle(70, 'h');
  const std::string long_nick = std::string(127, 'n') + "éx";
  struct Case {
    const char* name;
    webcast::UserFields fields;
    std::string unique_id;
    std::string nickname;
    std::string avatar;
  };
  const Case cases[] = {
      {"handle and nickname", {.id = 7, .nickname = " Ana ", .username = "ana_1"}, "ana_1", " Ana ", std::string(kDefaultAvatar)},
      {"no handle: the id", {.id = 7}, "7", "", std::string(kDefaultAvatar)},
      {"cuts", {.id = 7, .nickname = long_nick, .username = long_handle}, std::string(64, 'h'),
       std::string(127, 'n') + "é", std::string(kDefaultAvatar)},
      {"thumb first", {.id = 7, .thumb = {"https://t/1"}, .medium = {"https://m/1"}}, "7", "", "https://t/1"},
      {"first usable URL of a list", {.id = 7, .thumb = {"http://t/1", "https://t/2", "https://t/3"}}, "7", "", "https://t/2"},
      {"medium when thumb has none usable", {.id = 7, .thumb = {"ftp://x"}, .medium = {"https://m/1"}}, "7", "", "https://m/1"},
      {"large last", {.id = 7, .large = {"https://l/1"}}, "7", "", "https://l/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = build(c.fields);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->user_id, "7");
    EXPECT_EQ(user->unique_id, c.unique_id);
    EXPECT_EQ(user->nickname, c.nickname);
    EXPECT_EQ(user->avatar_url, c.avatar);
  }
  EXPECT_FALSE(build({.id = 0, .username = "x"}).has_value());
  EXPECT_FALSE(build({.id = -1}).has_value());
  EXPECT_EQ(build({.id = 6'800'000'000'000'000'001})->user_id, "6800000000000000001");
}

TEST(LiveUserBuild, BadgesTable) {
  using webcast::BadgeFields;
  struct Case {
    const char* name;
    webcast::UserFields fields;
    LiveBadges badges;
  };
  const Case cases[] = {
      {"none", {.id = 1}, {}},
      {"admin flag", {.id = 1, .is_admin = true}, {.moderator = true}},
      {"moderator badge", {.id = 1, .badges = {BadgeFields{.scene = 1}}}, {.moderator = true}},
      {"subscribed", {.id = 1, .is_subscribed = true}, {.subscriber = true}},
      {"subscribed to this anchor", {.id = 1, .is_subscribed_to_anchor = true}, {.subscriber = true}},
      {"subscriber badge 4", {.id = 1, .badges = {BadgeFields{.scene = 4}}}, {.subscriber = true}},
      {"subscriber badge 7", {.id = 1, .badges = {BadgeFields{.scene = 7}}}, {.subscriber = true}},
      {"follower", {.id = 1, .follow_status = 1}, {.follower = true}},
      {"follow status 2", {.id = 1, .follow_status = 2}, {.follower = true}},
      {"follow status 0", {.id = 1, .follow_status = 0}, {}},
      {"top gifter", {.id = 1, .badges = {BadgeFields{.scene = 6}}}, {.top_gifter = true}},
      {"fan club from the badge", {.id = 1, .fans_level = 3, .badges = {BadgeFields{.scene = 10, .level = "9"}}},
       {.fan_club_level = 9}},
      {"fan club badge capped", {.id = 1, .badges = {BadgeFields{.scene = 10, .level = "1500"}}}, {.fan_club_level = 1000}},
      {"fan club from fans_club data", {.id = 1, .fans_club_level = 4, .fans_level = 12}, {.fan_club_level = 4}},
      {"fans_club level 0 falls to fans_club_info", {.id = 1, .fans_club_level = 0, .fans_level = 12},
       {.fan_club_level = 12}},
      {"fans_club_info capped", {.id = 1, .fans_level = 5000}, {.fan_club_level = 1000}},
      {"negative levels read as none", {.id = 1, .fans_club_level = -3, .fans_level = -4}, {}},
      {"gifter level", {.id = 1, .badges = {BadgeFields{.scene = 8, .level = " +27 "}}}, {.gifter_level = 27}},
      {"gifter level capped", {.id = 1, .badges = {BadgeFields{.scene = 8, .level = "4294967295"}}}, {.gifter_level = 1000}},
      {"first badge with a readable level wins",
       {.id = 1,
        .badges = {BadgeFields{.scene = 8}, BadgeFields{.scene = 8, .level = "x"}, BadgeFields{.scene = 8, .level = "0"},
                   BadgeFields{.scene = 8, .level = "5"}, BadgeFields{.scene = 8, .level = "6"}}},
       {.gifter_level = 5}},
      {"level too large does not read", {.id = 1, .badges = {BadgeFields{.scene = 8, .level = "4294967296"}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = build(c.fields);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->badges, c.badges);
  }
}

TEST(BadgeLevel, TextTable) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"1", 1},          {"27", 27},      {" 12\t", 12},     {"+5", 5},         {"007", 7},
      {"4294967295", 4294967295U},       {"0", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"++5", std::nullopt},            {"-5", std::nullopt}, {"5a", std::nullopt}, {"1 2", std::nullopt},
      {"4294967296", std::nullopt},     {"99999999999999999999", std::nullopt}, {"\u00a09\u3000", 9},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(parse_badge_level(text), level) << text;
}

TEST(UsableUrl, Table) {
  const std::string longest = "https://" + std::string(2048 - 8, 'a');
  const std::pair<std::string, bool> cases[] = {
      {"https://p16.example/a.jpg", true},
      {"https://x", true},
      {"https://", false},
      {"http://p16.example/a.jpg", false},
      {"HTTPS://p16.example/a.jpg", false},
      {" https://p16.example/a.jpg", false},
      {"https://p16.example/a b.jpg", false},
      {"https://p16.example/a\tb", false},
      {"https://p16.example/a\u00a0b", false},
      {"https://p16.example/a\u2028b", false},
      {"https://p16.example/a\u3000b", false},
      {"https://p16.example/\u00e9", true},
      {"https://p16.example/ab\n", false},        // in the last bytes, after whole words
      {"https://p16.example/a\x01b.jpg", true},    // a control byte that is not white space
      {longest, true},
      {longest + "a", false},
  };
  for (const auto& [url, usable] : cases) EXPECT_EQ(is_usable_url(url), usable) << url.substr(0, 40);
}

}  // namespace
}  // namespace live_user_test
}  // namespace qv::tiktok_decoder
