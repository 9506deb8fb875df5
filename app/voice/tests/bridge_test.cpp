// tests/bridge_test.cpp - which live events reach the reader, and in what form.
#include "voice/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::app::voice {
namespace bridge_test {
namespace {

using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

// This fallback time is close to 49 days before the time event_of writes, so a test can tell from
// ts_ms which of the two reader_item used.
constexpr std::int64_t kNow = 1'700'000'000'123;

// The user is complete, but neither comment text nor a gift is set. A case of those kinds has to
// add its own payload, while follow and share need nothing more.
LiveEvent event_of(EventKind type) {
  LiveEvent event;
  event.id = "tt:1";
  event.type = type;
  event.ts = "2024-01-01T00:00:00.500Z";
  event.user = tiktok_decoder::LiveUser{"42", "ana_handle", "Ana", "https://x/a.png", {}};
  event.user->badges.moderator = true;
  event.user->badges.fan_club_level = 3;
  return event;
}

TEST(VoiceBridge, ConvertsCommentsFollowsSharesAndGiftsThatCarryAUser) {
  struct Case {
    std::string name;
    LiveEvent event;
    bool reaches;
  };
  std::vector<Case> cases;
  auto comment = event_of(EventKind::Comment);
  comment.comment = "  hola  ";
  cases.push_back({"trimmed comment", comment, true});
  // This variant and the two below copy the accepted comment and change one field each, so a
  // failing row points at one rule.
  auto blank = comment;
  blank.comment = " \t ";
  cases.push_back({"blank comment", blank, false});
  auto missing = comment;
  missing.comment.reset();
  cases.push_back({"comment without text", missing, false});
  auto anonymous = comment;
  anonymous.user.reset();
  cases.push_back({"no user", anonymous, false});
  cases.push_back({"follow", event_of(EventKind::Follow), true});
  cases.push_back({"share", event_of(EventKind::Share), true});
  // These kinds carry the same user as the accepted follow and share, so the kind alone is what
  // keeps them out.
  for (EventKind never : {EventKind::Like, EventKind::Subscribe, EventKind::Join, EventKind::Viewers}) {
    cases.push_back({std::string(tiktok_decoder::as_str(never)), event_of(never), false});
  }
  auto gift = event_of(EventKind::Gift);
  cases.push_back({"gift without gift", gift, false});
  for (const Case& c : cases) {
    EXPECT_EQ(reader_item(c.event, kNow).has_value(), c.reaches) << c.name;
  }

  const auto item = reader_item(comment, kNow).value();
  EXPECT_EQ(item.text, "hola");
  EXPECT_TRUE(item.is_comment());
  EXPECT_EQ(item.nickname, "Ana");
  EXPECT_EQ(item.user, "42");
  EXPECT_EQ(item.id, "tt:1");
  // 1'704'067'200 seconds is 2024-01-01T00:00:00Z, and the .500 in the event adds 500 ms. The
  // event's own time wins over kNow when it parses.
  EXPECT_EQ(item.ts_ms, 1'704'067'200'500U);
  EXPECT_TRUE(item.badges.moderator);
  EXPECT_EQ(item.badges.fan_club_level, 3U);
}

TEST(VoiceBridge, GiftCountsValuesNicknamesAndTimesAreRepaired) {
  auto gift = event_of(EventKind::Gift);
  gift.gift = tiktok_decoder::LiveGift{};
  gift.gift->name = "Rosa";
  // A count of zero is raised to 1.
  gift.gift->count = 0;
  // 5'000'000'000 does not fit in 32 bits, so the diamonds are held at 4'294'967'295, the largest
  // such value, instead of wrapping round.
  gift.gift->diamonds_unit = 5'000'000'000ULL;
  gift.user->nickname = "   ";
  // A time that can't be parsed does not drop the event: the item takes kNow instead.
  gift.ts = "not a time";
  const auto item = reader_item(gift, kNow).value();
  ASSERT_NE(item.gift(), nullptr);
  EXPECT_EQ(item.gift()->name, "Rosa");
  EXPECT_EQ(item.gift()->count, 1U);
  EXPECT_EQ(item.gift()->diamonds, 4'294'967'295U);
  EXPECT_EQ(item.nickname, "ana_handle");
  EXPECT_EQ(item.ts_ms, static_cast<std::uint64_t>(kNow));
}

}  // namespace
}  // namespace bridge_test
}  // namespace qv::app::voice
