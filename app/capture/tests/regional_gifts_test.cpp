// Tests of the regional gift uploads against the fake cloud and a real database: the due check
// over every region at the 6 h edge, the per-region skip, the body the cloud receives, and what a
// failed upload or record leaves behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/ownership/regional_gifts.hpp"
#include "ownership_fixture.hpp"

namespace qv::app::capture::testing {
namespace regional_gifts_test {
namespace {

constexpr std::string_view kGiftsPath = "/v1/agent/gifts/regional";
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

tiktok_capture::RegionalGiftCatalogue catalogue(std::string region) {
  return {std::move(region),
          "7312",
          {{"5655", "Rose", 1, "https://p.test/rose.png"}, {"5827", "Ice Cream", 5, std::nullopt}}};
}

class RegionalGiftsTest : public VerifierFixture {
 protected:
  bool due() { return run(verifier.last_gift_upload()); }
  void upload(std::string region) { run(verifier.upload_regional_gifts(catalogue(std::move(region)))); }
  std::string ago(std::int64_t ms) const { return text::format_rfc3339_offset(clock.now_ms() - ms); }
  std::optional<std::string> stored(std::string region) {
    auto loaded = run(region_gift_upload(*database, "u-1", std::move(region)));
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::nullopt);
  }
};

TEST_F(RegionalGiftsTest, AnUploadIsSentInOrderAndHoldsEveryRegionBackForSixHours) {
  sign_in();
  cloud.on("POST", std::string(kGiftsPath)).reply(200, R"({"accepted":2})");
  EXPECT_TRUE(due());
  upload("US");
  ASSERT_EQ(requests_to(kGiftsPath), 1u);
  EXPECT_EQ(cloud.requests().back().body,
            R"({"region":"US","room_id":"7312","source":"live","gifts":[)"
            R"({"gift_id":"5655","name":"Rose","diamonds":1,"image_url":"https://p.test/rose.png"},)"
            R"({"gift_id":"5827","name":"Ice Cream","diamonds":5}]})");
  const auto uploaded = capture.sink().events_with_key("capture.gifts.uploaded");
  ASSERT_EQ(uploaded.size(), 1u);
  EXPECT_EQ(uploaded[0].text("region"), "US");
  EXPECT_EQ(uploaded[0].field("gifts"), log::FieldValue{std::uint64_t{2}});
  EXPECT_EQ(stored("US"), now_text());

  EXPECT_FALSE(due());
  clock.advance(kGiftUploadIntervalMs - 1);
  EXPECT_FALSE(due());
  clock.advance(1);
  EXPECT_TRUE(due());
}

TEST_F(RegionalGiftsTest, TheDueCheckLooksAtTheLatestUploadOfAnyRegion) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;  // region, uploaded_at
    bool due;
    bool other_user_recent = false;
  };
  const std::vector<Case> cases = {
      {"none yet", {}, true},
      {"7 h old", {{"US", ago(7 * kHourMs)}}, true},
      {"5 h 59 min old", {{"US", ago(6 * kHourMs - kMinuteMs)}}, false},
      {"another region recent", {{"US", ago(7 * kHourMs)}, {"MX", ago(kHourMs)}}, false},
      {"ahead of the clock", {{"US", ago(-kHourMs)}}, false},
      {"another user's recent upload", {}, true, true},
  };
  int user = 0;
  for (const Case& c : cases) {
    // Each case is a fresh user, so earlier rows do not count.
    const std::string id = "u-" + std::to_string(++user + 10);
    install({.user_id = id});
    if (c.other_user_recent) plant_upload("US", now_text(), "u-1");
    for (const auto& [region, at] : c.rows) plant_upload(region, at, id);
    EXPECT_EQ(due(), c.due) << c.name;
  }
}

TEST_F(RegionalGiftsTest, EachRegionIsSkippedOnlyWhileItsOwnUploadIsRecent) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_at;  // for "US"
    std::string region;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"another region", ago(kHourMs), "MX", true},
      {"7 h old", ago(7 * kHourMs), "US", true},
      {"exactly 6 h old", ago(kGiftUploadIntervalMs), "US", true},
      {"5 h 59 min old", ago(6 * kHourMs - kMinuteMs), "US", false},
      {"ahead of the clock", ago(-kHourMs), "US", false},
      {"unreadable time", std::string("hace un rato"), "US", true},
  };
  sign_in();
  cloud.on("POST", std::string(kGiftsPath)).reply(200);
  for (const Case& c : cases) {
    auto reset = run(database->write([](db::Connection& conn) -> std::expected<void, db::Error> {
      auto removed = conn.execute("DELETE FROM regional_gift_uploads");
      if (!removed) return std::unexpected(removed.error());
      return {};
    }));
    ASSERT_TRUE(reset.has_value());
    if (c.stored_at) plant_upload("US", *c.stored_at);
    const std::size_t before = requests_to(kGiftsPath);
    const std::size_t logs_before = capture.sink().events().size();
    upload(c.region);
    EXPECT_EQ(requests_to(kGiftsPath) - before, c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(stored(c.region), now_text()) << c.name;
    } else {
      EXPECT_EQ(capture.sink().events().size(), logs_before) << c.name;  // skipped without a word
    }
  }
}

TEST_F(RegionalGiftsTest, AFailedUploadRecordsNothingSoTheNextCheckIsStillDue) {
  sign_in();
  cloud.on("POST", std::string(kGiftsPath)).reply(500);
  upload("US");
  const auto failed = capture.sink().events_with_key("capture.gifts.upload_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].text("error").find("500"), std::string::npos);
  EXPECT_EQ(capture.count("capture.gifts.uploaded"), 0u);
  EXPECT_EQ(stored("US"), std::nullopt);
  EXPECT_TRUE(due());
}

TEST_F(RegionalGiftsTest, AFailedRecordIsLoggedAndTheUploadStands) {
  sign_in();
  cloud.on("POST", std::string(kGiftsPath)).reply(200);
  database->close();  // reads still open their own connections; the writer is gone
  upload("US");
  EXPECT_EQ(requests_to(kGiftsPath), 1u);
  EXPECT_EQ(capture.count("capture.gifts.uploaded"), 1u);
  const auto failed = capture.sink().events_with_key("capture.gifts.store_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].text("error").empty());
}

TEST_F(RegionalGiftsTest, SignedOutNothingIsDueAndNothingIsSent) {
  cloud.on("POST", std::string(kGiftsPath)).reply(200);
  EXPECT_FALSE(due());
  upload("US");
  EXPECT_EQ(cloud.requests().size(), 0u);
  for (const auto& event : capture.events()) EXPECT_FALSE(event.key.starts_with("capture.gifts.")) << event.key;
}

}  // namespace
}  // namespace regional_gifts_test
}  // namespace qv::app::capture::testing
