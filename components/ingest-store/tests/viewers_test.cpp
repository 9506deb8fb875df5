// tests/viewers_test.cpp - viewers: who is recorded, the latest values winning, the cloud's default avatar, and
// loading them for a document.
#include "qv/ingest_store/viewers.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace qv::ingest_store {
namespace viewers_test {
namespace {

using testing::user;

class Viewers : public testing::StoreTest {
 protected:
  // Each call is its own writer job, flushed and committed before it returns, so later reads on
  // other connections see the row. An unrecorded user comes back as an empty optional, which `ok`
  // still counts as success.
  std::optional<std::string> upsert(const std::optional<tiktok_decoder::LiveUser>& u) {
    return ok([&](Recording& c) { return upsert_viewer(c, key_.text, u, testing::kCloud); });
  }
};

TEST_F(Viewers, TheLatestEventWinsAndTheDefaultAvatarIsStoredAsNull) {
  EXPECT_EQ(upsert(user("501", "Ana")), "501");
  auto second = user("501", "Ana\t✨");
  // With no handle in the latest event, the stored `unique_id` is expected to be the viewer id,
  // not the earlier "handle_501".
  second.unique_id = "";
  second.avatar_url = "https://api.quorvane.test/v1/media/avatars/default.png";
  EXPECT_EQ(upsert(second), "501");
  // COALESCE is needed because `||` with a NULL operand makes the whole text NULL.
  EXPECT_EQ(text1("SELECT unique_id || '|' || nickname || '|' || COALESCE(avatar_url, 'NULL') FROM ingest_viewers"),
            "501|Ana ✨|NULL");
}

TEST_F(Viewers, UsersWithoutADigitIdAreNotRecorded) {
  auto letters = user("50a");
  auto too_long = user(std::string(21, '1'));
  EXPECT_EQ(upsert(std::nullopt), std::nullopt);
  EXPECT_EQ(upsert(letters), std::nullopt);
  EXPECT_EQ(upsert(too_long), std::nullopt);
  // Twenty nines exceed the unsigned 64-bit maximum, so the limit is on digits, not on numeric
  // value.
  EXPECT_EQ(upsert(user(std::string(20, '9'))), std::string(20, '9'));
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_viewers"), 1);
}

TEST_F(Viewers, LoadInBytewiseIdOrderAndMissingOnesFail) {
  for (const char* id : {"9", "11", "502"}) upsert(user(id));
  // Compared as bytes '1' < '5' < '9', so "11" precedes "502" and "9" comes last.
  const auto loaded = ok([&](db::Connection& c) { return load_viewers(c, key_.text, {"9", "11", "502"}); });
  ASSERT_EQ(loaded.size(), 3U);
  EXPECT_EQ(loaded[0].viewer_id, "11");
  EXPECT_EQ(loaded[1].viewer_id, "502");
  EXPECT_EQ(loaded[2].viewer_id, "9");
  EXPECT_EQ(loaded[2].avatar_url, "https://cdn.example/9.webp");
  // Uses `write` because `ok` would fail the test on the expected error.
  const auto missing = write([&](db::Connection& c) { return load_viewers(c, key_.text, {"9", "77"}); });
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, Code::NoRow);
}

}  // namespace
}  // namespace viewers_test
}  // namespace qv::ingest_store
