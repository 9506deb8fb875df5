// Tests of UUID text forms and of v4 and v7 generation with a scripted clock and random source.
#include "qv/text/ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace qv::text {
namespace ids_test {
namespace {

// Checks reading, writing and ordering of UUIDs, then the generator. Most generator tests pass in
// a clock that reads a local variable and a repeatable random source, so they can move time by
// hand and get the same ids on each run. Helpers take the timestamp and variant straight from the
// id's bytes, independent of the generator's own state. The v7 tests centre on one rule: each new
// id sorts after the one before, whatever the clock does.
constexpr std::string_view kCanonical = "550e8400-e29b-41d4-a716-446655440000";

// A deterministic stand-in for the random source (xorshift64).
class ScriptedRandom {
 public:
  // The seed must not be 0: shifts and XORs of zero stay zero, and every byte would be 0.
  explicit ScriptedRandom(std::uint64_t seed) : state_(seed) {}
  void operator()(std::span<std::uint8_t> out) {
    for (std::uint8_t& byte : out) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      // The state advances once per byte and gives its low eight bits, so the stream does not
      // depend on how requests are split.
      byte = static_cast<std::uint8_t>(state_);
    }
  }

 private:
  std::uint64_t state_;
};

// A v7 id begins with its Unix milliseconds as 48 bits, highest byte first; 1000 is stored as 00
// 00 00 00 03 E8.
std::int64_t timestamp_ms(const Uuid& id) {
  std::int64_t ms = 0;
  for (std::size_t i = 0; i < 6; ++i) ms = (ms << 8) | id.bytes()[i];
  return ms;
}

// The variant is the top two bits of byte 8, and the standard layout has binary 10 there.
unsigned variant_bits(const Uuid& id) { return id.bytes()[8] >> 6; }

TEST(Uuid, CanonicalTextRoundTrips) {
  const auto id = Uuid::parse_canonical(kCanonical);
  ASSERT_TRUE(id.has_value()) << id.error().message();
  EXPECT_EQ(id->to_string(), kCanonical);
  EXPECT_EQ(id->bytes()[0], 0x55);
  EXPECT_EQ(id->bytes()[15], 0x00);
  EXPECT_EQ(id->version(), 4u);
  EXPECT_EQ(Uuid().to_string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(Uuid().is_nil());
  EXPECT_FALSE(id->is_nil());
}

// The canonical reader takes one spelling only: lower case, 36 characters, hyphens in their
// places. The text with "41d4a-716" has the right length and number of hyphens, so it is the
// positions that must be checked.
TEST(Uuid, CanonicalReaderRefusesOtherForms) {
  const std::string_view cases[] = {
      "",
      "550E8400-E29B-41D4-A716-446655440000",
      "550e8400-e29b-41d4-a716-44665544000A",
      "{550e8400-e29b-41d4-a716-446655440000}",
      "urn:uuid:550e8400-e29b-41d4-a716-446655440000",
      "550e8400e29b41d4a716446655440000",
      "550e8400-e29b-41d4-a716-44665544000",
      "550e8400-e29b-41d4-a716-4466554400000",
      "550e8400-e29b-41d4a-716-446655440000",
      "550e8400-e29b-41d4-a716-44665544000g",
      "550e8400 e29b 41d4 a716 446655440000",
  };
  for (const std::string_view text : cases) {
    const auto id = Uuid::parse_canonical(text);
    ASSERT_FALSE(id.has_value()) << text;
    EXPECT_EQ(id.error().code, Code::InvalidUuid);
  }
}

TEST(Uuid, AnyFormReaderTakesTheStandardForms) {
  const std::string_view accepted[] = {
      kCanonical,
      "550E8400-E29B-41D4-A716-446655440000",
      "550e8400e29b41d4a716446655440000",
      "550E8400E29B41D4A716446655440000",
      "{550e8400-e29b-41d4-a716-446655440000}",
      "urn:uuid:550e8400-e29b-41d4-a716-446655440000",
      "urn:uuid:550E8400-E29B-41D4-A716-446655440000",
  };
  for (const std::string_view text : accepted) {
    const auto id = Uuid::parse_any_form(text);
    ASSERT_TRUE(id.has_value()) << text << ": " << id.error().message();
    // Whatever form was read, the output is the lower-case hyphenated one.
    EXPECT_EQ(id->to_string(), kCanonical) << text;
  }
  // The forms do not combine: braces and the "urn:uuid:" prefix need the hyphenated text, and the
  // prefix itself must be lower case.
  const std::string_view refused[] = {
      "",
      "{550e8400e29b41d4a716446655440000}",
      "{550e8400-e29b-41d4-a716-446655440000",
      "urn:uuid:550e8400e29b41d4a716446655440000",
      "urn:uuid:{550e8400-e29b-41d4-a716-446655440000}",
      "URN:UUID:550e8400-e29b-41d4-a716-446655440000",
      "550e8400-e29b41d4-a716-446655440000",
      "550e8400-e29b-41d4-a716-44665544000",
      "550e8400e29b41d4a71644665544000g",
      "550e8400-e29b-41d4-a716-446655440000 ",
  };
  for (const std::string_view text : refused) EXPECT_FALSE(Uuid::parse_any_form(text).has_value()) << text;
}

// The two ids differ in their last two bytes, 00 ff against 01 00, so an order that weighed the
// last byte first would get them the wrong way round.
TEST(Uuid, OrdersByBytes) {
  const Uuid low = *Uuid::parse_canonical("00000000-0000-0000-0000-0000000000ff");
  const Uuid high = *Uuid::parse_canonical("00000000-0000-0000-0000-000000000100");
  EXPECT_LT(low, high);
  EXPECT_LT(Uuid(), low);
  EXPECT_EQ(low, *Uuid::parse_any_form("000000000000000000000000000000FF"));
}

TEST(UuidGenerator, V4HasVersionAndVariant) {
  std::int64_t now = 0;
  UuidGenerator generator([&] { return now; }, ScriptedRandom(7));
  std::set<Uuid> seen;
  for (int i = 0; i < 500; ++i) {
    const Uuid id = generator.v4();
    EXPECT_EQ(id.version(), 4u);
    EXPECT_EQ(variant_bits(id), 0b10u);
    // Index 14 is the first character after the second hyphen (8 + 1 + 4 + 1), where the text
    // shows the version.
    EXPECT_EQ(id.to_string()[14], '4');
    seen.insert(id);
  }
  // The clock stands still, so the ids can differ only through the random bytes.
  EXPECT_EQ(seen.size(), 500u);
}

TEST(UuidGenerator, V4FromTheSystemSourceHasVersionAndVariant) {
  const Uuid a = random_uuid_v4();
  const Uuid b = random_uuid_v4();
  EXPECT_EQ(a.version(), 4u);
  EXPECT_EQ(variant_bits(a), 0b10u);
  // Two v4 ids share nothing but six fixed bits; a clash in the other 122 is too unlikely to
  // matter.
  EXPECT_NE(a, b);
  EXPECT_EQ(Uuid::parse_canonical(a.to_string()), a);
}

TEST(UuidGenerator, V7CarriesTheClockAndIncreasesWithinAMillisecond) {
  std::int64_t now = 1704067200500;
  UuidGenerator generator([&] { return now; }, ScriptedRandom(42));
  std::vector<Uuid> ids;
  for (int step = 0; step < 4; ++step) {
    for (int i = 0; i < 300; ++i) ids.push_back(generator.v7());
    // The four rounds run at ...500, ...501, ...501 and ...502, so the third must continue after
    // the ids of the second.
    now += step == 1 ? 0 : 1;  // the second millisecond repeats
  }
  for (const Uuid& id : ids) {
    EXPECT_EQ(id.version(), 7u);
    EXPECT_EQ(variant_bits(id), 0b10u);
    EXPECT_EQ(id.to_string()[14], '7');
  }
  EXPECT_EQ(timestamp_ms(ids.front()), 1704067200500);
  EXPECT_EQ(timestamp_ms(ids.back()), 1704067200502);
  for (std::size_t i = 1; i < ids.size(); ++i) {
    ASSERT_LT(ids[i - 1], ids[i]) << i;
    // Lower-case hex with hyphens in fixed places sorts like the bytes, so stored texts keep the
    // order too.
    ASSERT_LT(ids[i - 1].to_string(), ids[i].to_string()) << i;
    ASSERT_LE(timestamp_ms(ids[i - 1]), timestamp_ms(ids[i])) << i;
  }
}

TEST(UuidGenerator, V7ComparesByTimeAcrossMilliseconds) {
  std::int64_t now = 1000;
  // Random bytes all 0xFF for the earlier id, all 0x00 for the later one: time still decides.
  bool ones = true;
  // Both callbacks capture by reference, so changing now and ones below affects the next id.
  UuidGenerator generator([&] { return now; }, [&](std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), ones ? 0xFF : 0x00);
  });
  const Uuid earlier = generator.v7();
  ones = false;
  now = 1001;
  const Uuid later = generator.v7();
  EXPECT_LT(earlier, later);
  EXPECT_EQ(timestamp_ms(earlier), 1000);
  EXPECT_EQ(timestamp_ms(later), 1001);
}

TEST(UuidGenerator, V7StaysMonotonicWhenTheClockGoesBack) {
  std::int64_t now = 5000;
  UuidGenerator generator([&] { return now; }, ScriptedRandom(3));
  const Uuid first = generator.v7();
  now = 4000;
  const Uuid second = generator.v7();
  EXPECT_LT(first, second);
  // While the clock is behind, the generator stays at the last millisecond it used and does not go
  // back to 4000.
  EXPECT_EQ(timestamp_ms(second), 5000);
  now = 5001;
  // Once the clock passes that millisecond, its reading is used again.
  EXPECT_EQ(timestamp_ms(generator.v7()), 5001);
}

TEST(UuidGenerator, V7MovesToTheNextMillisecondWhenTheBitsRunOut) {
  // All-ones random bytes seed the 74 bits at their maximum, so the next id of the same
  // millisecond cannot grow them and borrows the next millisecond.
  std::int64_t now = 7000;
  UuidGenerator generator([&] { return now; }, [](std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), 0xFF);
  });
  const Uuid a = generator.v7();
  const Uuid b = generator.v7();
  const Uuid c = generator.v7();
  EXPECT_EQ(timestamp_ms(a), 7000);
  EXPECT_EQ(timestamp_ms(b), 7001);
  EXPECT_EQ(timestamp_ms(c), 7002);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The real clock catching up continues after the borrowed millisecond, not before it.
  now = 7001;
  const Uuid d = generator.v7();
  EXPECT_LT(c, d);
  // The clock says 7001, but 7002 is already used and its bits are full, so this id has to borrow
  // 7003.
  EXPECT_EQ(timestamp_ms(d), 7003);
}

TEST(UuidGenerator, V7ClampsInstantsBefore1970) {
  UuidGenerator generator([] { return std::int64_t{-5}; }, ScriptedRandom(9));
  // The timestamp field is unsigned, so a negative instant is written as 0; its raw low 48 bits
  // would read as a time in the far future.
  EXPECT_EQ(timestamp_ms(generator.v7()), 0);
}

TEST(UuidGenerator, DefaultGeneratorUsesTheWallClock) {
  UuidGenerator generator;
  const Uuid a = generator.v7();
  const Uuid b = generator.v7();
  // Both calls may fall in the same millisecond, and the order must hold even then.
  EXPECT_LT(a, b);
  EXPECT_EQ(a.version(), 7u);
  // Generated after 2024 and before 2100.
  EXPECT_GT(timestamp_ms(a), 1704067200000);
  EXPECT_LT(timestamp_ms(a), 4102444800000);
}

}  // namespace
}  // namespace ids_test
}  // namespace qv::text
