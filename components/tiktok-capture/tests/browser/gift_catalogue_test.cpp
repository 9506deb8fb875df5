// tests/browser/gift_catalogue_test.cpp - the rules that turn a gift list answer into a regional catalogue.
#include "qv/tiktok_capture/browser/gift_catalogue.hpp"

#include <gtest/gtest.h>

namespace qv::tiktok_capture {
namespace gift_catalogue_test {
namespace {

using json::Value;

// Checks `read_gift_list` on answers built in memory, without a browser or network. `body_with`
// wraps gifts and a region into an acceptable answer, `rose` makes an acceptable gift, and `read`
// turns the whole into text and passes it on with a fixed room id. A test can thus spoil one
// detail and see whether it costs a single gift, only its image, or the whole catalogue.
Value body_with(Value gifts, std::string region = "ES") {
  return Value{{"status_code", 0},
               {"data",
                {{"strategy_data", {{"rsp_for_strategy", json::to_text(Value{{"room_region", region}})}}},
                 {"gifts", std::move(gifts)}}}};
}

// The parameters are JSON values rather than numbers and strings, so that a test can pass a wrong
// type, such as a price of 1.5 or an id given as text.
Value rose(Value id = 5655, Value name = "Rose", Value diamonds = 1) {
  return Value{{"id", std::move(id)}, {"name", std::move(name)}, {"diamond_count", std::move(diamonds)}};
}

std::expected<RegionalGiftCatalogue, GiftListFailure> read(const Value& body, std::uint16_t status = 200) {
  return read_gift_list(FetchResponse{status, json::to_text(body), false}, "7350000000000000001");
}

TEST(GiftList, ReadsRegionAndGiftsInAnswerOrder) {
  Value second = rose("6064", " GG ", 5);
  // The first https address wins: the http one and the number 7 are passed over, and the fourth
  // entry is not reached.
  second["image"] = {{"url_list", {"http://img.test/gg.png", 7, "https://img.test/gg.png", "https://img.test/2.png"}}};
  const auto catalogue = read(body_with({rose(), second}));
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->region, "ES");
  EXPECT_EQ(catalogue->room_id, "7350000000000000001");
  EXPECT_EQ(catalogue->gifts, (std::vector<RegionalGift>{{"5655", "Rose", 1, std::nullopt},
                                                         {"6064", "GG", 5, "https://img.test/gg.png"}}));
  EXPECT_EQ(gift_list_url("https://webcast.tiktok.test", "42"),
            "https://webcast.tiktok.test/webcast/gift/list/?aid=1988&app_language=en&app_name=tiktok_web"
            "&device_platform=web_pc&webcast_language=en&room_id=42");
}

TEST(GiftList, SkipsEntriesThatBreakARuleAndKeepsTheFirstOfEachId) {
  // Each emoji takes 4 bytes in UTF-8, so this name has 400 bytes but 100 characters. It is
  // accepted below and refused with one more "x", which shows that the limit counts characters.
  const std::string hundred_emoji = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\U0001F339";
    return text;
  }();
  Value long_image = rose(9);
  // An address of 17 + 2048 = 2065 characters is refused, but only the image is lost; gift 9
  // itself stays.
  long_image["image"] = {{"url_list", {"https://img.test/" + std::string(2048, 'a')}}};
  // The number 5655 and the text "5655" are the same id, so "Other" is a duplicate. A price of 0
  // is allowed, while 100001, 1.5 and a missing price are not.
  const Value gifts = {
      rose(5655, "Rose", 1),          rose("5655", "Other", 9),    rose(-5, "Neg", 1),         rose(5.5, "Frac", 1),
      rose("12a", "Letters", 1),      rose(std::string(21, '1')),  rose(1, " ", 1),            rose(2, "a\u200bb", 1),
      rose(3, "tab\tinside", 1),      rose(4, hundred_emoji, 1),   rose(5, hundred_emoji + "x"), rose(6, "Cheap", 100001),
      rose(7, "Free", 0),             rose(8, "Frac price", 1.5),  long_image,
      Value{{"id", 10}, {"name", "No price"}},
  };
  const auto catalogue = read(body_with(gifts));
  ASSERT_TRUE(catalogue.has_value());
  std::vector<std::string> kept;
  for (const RegionalGift& gift : catalogue->gifts) kept.push_back(gift.gift_id + ":" + gift.name);
  EXPECT_EQ(kept, (std::vector<std::string>{"5655:Rose", "4:" + hundred_emoji, "7:Free", "9:Rose"}));
  EXPECT_EQ(catalogue->gifts.back().image_url, std::nullopt);
}

TEST(GiftList, AnswersThatAreNotACatalogue) {
  EXPECT_EQ(read(body_with({rose()}), 500), std::unexpected(GiftListFailure::Unreadable));
  // A region has to be exactly two capital letters; each of these breaks that in case or length.
  for (const char* region : {"es", "ESP", "E", ""}) {
    EXPECT_EQ(read(body_with({rose()}, region)), std::unexpected(GiftListFailure::Unreadable)) << region;
  }
  // Both gifts lack a price. A list with entries but no usable one counts as unreadable, not as an
  // empty catalogue.
  EXPECT_EQ(read(body_with({Value{{"id", 1}, {"name", "a"}}, Value{{"id", 2}, {"name", "b"}}})),
            std::unexpected(GiftListFailure::Unreadable));
  Value failed = body_with({rose()});
  failed["status_code"] = 10011;
  EXPECT_EQ(read(failed), std::unexpected(GiftListFailure::Unreadable));
  Value odd_code = body_with({rose()});
  // A status code of "0" as text passes, unlike the number 10011 above.
  odd_code["status_code"] = "0";
  EXPECT_TRUE(read(odd_code).has_value());
  Value no_strategy = body_with({rose()});
  // Without readable strategy text there is no region, and then the gifts alone are not enough.
  no_strategy["data"]["strategy_data"]["rsp_for_strategy"] = "not json";
  EXPECT_EQ(read(no_strategy), std::unexpected(GiftListFailure::Unreadable));
  EXPECT_EQ(read_gift_list(FetchResponse{200, "not json", false}, "1"), std::unexpected(GiftListFailure::Unreadable));
  EXPECT_EQ(read_gift_list(FetchResponse{}, "1"), std::unexpected(GiftListFailure::Unreadable));
}

TEST(GiftList, TheSizeLimitComesBeforeTheStatus) {
  std::string body = json::to_text(body_with({rose()}));
  // Trailing spaces keep the JSON valid while bringing it to exactly the limit, which still
  // passes. One more byte gives TooLarge, even though status 500 alone would give Unreadable.
  body.append(kGiftListMaxBytes - body.size(), ' ');
  EXPECT_TRUE(read_gift_list(FetchResponse{200, body, false}, "1").has_value());
  body.push_back(' ');
  EXPECT_EQ(read_gift_list(FetchResponse{500, body, false}, "1"), std::unexpected(GiftListFailure::TooLarge));
  // The flag alone is enough, since a body over the limit is left empty by the fetch.
  EXPECT_EQ(read_gift_list(FetchResponse{200, "", true}, "1"), std::unexpected(GiftListFailure::TooLarge));
}

TEST(GiftList, KeepsAtMostAThousandGifts) {
  Value gifts = Value::array();
  // Ids run from 1 to 1005, so a last kept id of 1000 shows that the surplus is cut from the end.
  for (int id = 1; id <= 1005; ++id) gifts.push_back(rose(id, "G", 1));
  const auto catalogue = read(body_with(gifts));
  ASSERT_TRUE(catalogue.has_value());
  ASSERT_EQ(catalogue->gifts.size(), kMaxRegionalGifts);
  EXPECT_EQ(catalogue->gifts.back().gift_id, "1000");
}

}  // namespace
}  // namespace gift_catalogue_test
}  // namespace qv::tiktok_capture
