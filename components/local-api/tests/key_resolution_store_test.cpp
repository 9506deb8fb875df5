// Tests of the key resolution store on a temporary agent.db made by the real migrations.
#include <gtest/gtest.h>

#include "qv/db/connection.hpp"
#include "qv/db/migrate.hpp"
#include "qv/db/schema.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/text/time_format.hpp"

namespace qv::local_api {
namespace key_resolution_store_test {
namespace {

// Exercises the SQLite-backed store against a real database file, so both the SQL and the mapping
// from rows to Resolution are under test. SetUp migrates a fresh agent.db and then opens the store
// on it, and every test starts from that empty table. Good rows go in through put(), while rows
// that put() would not produce go in through write_raw() on a second connection to the same file.
// Reads are then compared as whole values, or by the start of the error text when a column cannot
// be mapped.
class KeyStore : public ::testing::Test {
 protected:
  // The migrations have to run first, since the store is opened on a file that must already hold
  // its table.
  void SetUp() override {
    auto migrating = db::Connection::open(path_, db::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(migrating);
    ASSERT_TRUE(db::migrate(*migrating, db::migrations()));
    auto opened = SqliteKeyResolutionStore::open(path_);
    ASSERT_TRUE(opened) << opened.error();
    store_ = *opened;
  }

  // Writes a row past the store, as another program could.
  void write_raw(std::string_view values) {
    auto side = db::Connection::open(path_, db::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(side);
    ASSERT_TRUE(side->execute_script("PRAGMA ignore_check_constraints = ON;"
                                     "INSERT INTO local_api_key_resolutions VALUES (" +
                                     std::string(values) + ")"));
  }

  static Resolution sample(std::string_view resolved_at, std::string name = "Racer") {
    Resolution r;
    // The parse results here are dereferenced unchecked, so the literals and the resolved_at
    // argument must be well formed.
    r.game_id = *text::Uuid::parse_canonical("0190a000-0000-7000-8000-00000000000a");
    r.key_id = *text::Uuid::parse_canonical("0190f000-0000-7000-8000-0000000000ff");
    r.key_prefix = "qvn_live_ab12";
    r.slug = "racer";
    r.name = std::move(name);
    r.platform = GamePlatform::Gta;
    r.config_version = 42;
    r.resolved_at_ms = *text::parse_rfc3339_ms(resolved_at);
    return r;
  }

  // Order matters: path_ is built from folder_, and store_ comes last so that it is released
  // before the folder object goes.
  testing::TempFolder folder_{"qv-local-api-keys-"};
  std::filesystem::path path_ = folder_ / "agent.db";
  std::shared_ptr<SqliteKeyResolutionStore> store_;
};

TEST_F(KeyStore, RoundTripsRowsAndReplacesThem) {
  Resolution never = sample("2024-05-01T10:00:00.123Z");
  ASSERT_TRUE(store_->put("aa", never));
  EXPECT_EQ(store_->get("aa").value(), never);
  // An unknown hash is a successful read with an empty optional; value() would throw if it were an
  // error.
  EXPECT_EQ(store_->get("bb").value(), std::nullopt);

  Resolution expiring = sample("2024-05-01T10:00:00.123Z", "Racer 2");
  expiring.platform = GamePlatform::Roblox;
  // Finer fractions are not written: the round trip keeps whole milliseconds.
  expiring.key_expires_at_ms = *text::parse_rfc3339_ms("2025-01-01T00:00:00.999999+02:00");
  // A second put under the same hash overwrites the row, including the platform and an expiry that
  // was absent before.
  ASSERT_TRUE(store_->put("aa", expiring));
  const auto replaced = store_->get("aa").value();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, expiring);
  // The offset is taken off and the fraction cut, not rounded: 00:00:00.999999 at +02:00 becomes
  // 22:00:00.999 UTC on the day before.
  EXPECT_EQ(text::format_utc_millis(*replaced->key_expires_at_ms), "2024-12-31T22:00:00.999Z");
  EXPECT_EQ(store_->list().value().size(), 1U);
}

TEST_F(KeyStore, RemoveTellsWhetherARowWentAway) {
  ASSERT_TRUE(store_->put("aa", sample("2024-05-01T10:00:00Z")));
  EXPECT_EQ(store_->remove("zz").value(), false);
  EXPECT_EQ(store_->remove("aa").value(), true);
  // Removing a row twice is no error; the second call just reports false.
  EXPECT_EQ(store_->remove("aa").value(), false);
  EXPECT_EQ(store_->get("aa").value(), std::nullopt);
}

TEST_F(KeyStore, ListsNewestResolutionFirst) {
  // The insertion order old, new, mid matches neither the expected order nor its reverse, and
  // sorting by hash would not give it either, so only ordering by resolved_at passes.
  ASSERT_TRUE(store_->put("old", sample("2024-01-01T00:00:00Z", "Old")));
  ASSERT_TRUE(store_->put("new", sample("2024-03-01T00:00:00Z", "New")));
  ASSERT_TRUE(store_->put("mid", sample("2024-02-01T00:00:00Z", "Mid")));
  const auto rows = store_->list().value();
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].first, "new");
  EXPECT_EQ(rows[1].first, "mid");
  EXPECT_EQ(rows[2].first, "old");
  EXPECT_EQ(rows[0].second.name, "New");
}

TEST_F(KeyStore, RowsWrittenElsewhereMapOrFail) {
  struct Case {
    const char* name;
    const char* values;
    const char* error;  // null: the row reads
  };
  // The first case also covers an offset in resolved_at: 10:00 at +02:00 must read as 08:00 UTC.
  // Each later case spoils a single column, so the index in the error points at that column.
  const Case cases[] = {
      {"an unknown platform reads as web",
       "'h', '0190a000-0000-7000-8000-00000000000a', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', 'n', "
       "'switch', 1, '2024-05-01T10:00:00+02:00'",
       nullptr},
      {"a game_id that is no UUID",
       "'h', 'not-a-uuid', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', 'n', 'web', 1, '2024-05-01T10:00:00Z'",
       "Conversion error from type Text at index: 1"},
      {"a config_version stored as text",
       "'h', '0190a000-0000-7000-8000-00000000000a', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', 'n', "
       "'web', 'x', '2024-05-01T10:00:00Z'",
       "Invalid column type Text at index: 8, name: config_version"},
      {"a resolved_at that is no time",
       "'h', '0190a000-0000-7000-8000-00000000000a', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', 'n', "
       "'web', 1, 'yesterday'",
       "Conversion error from type Text at index: 9"},
      {"a prefix stored as a blob",
       "'h', '0190a000-0000-7000-8000-00000000000a', '0190f000-0000-7000-8000-0000000000ff', X'07', NULL, 's', 'n', "
       "'web', 1, '2024-05-01T10:00:00Z'",
       "Invalid column type Blob at index: 3, name: key_prefix"},
      {"a name that is no UTF-8",
       "'h', '0190a000-0000-7000-8000-00000000000a', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', "
       "CAST(X'FF' AS TEXT), 'web', 1, '2024-05-01T10:00:00Z'",
       "Conversion error from type Text at index: 6, invalid utf-8 sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This asserts that the call worked, not that a row went away, so the first pass succeeds on
    // an empty table. It clears the previous case's row, which would otherwise still be there for
    // list() to read.
    ASSERT_TRUE(store_->remove("h"));
    write_raw(c.values);
    const auto got = store_->get("h");
    const auto listed = store_->list();
    if (c.error == nullptr) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ((*got)->platform, GamePlatform::Web);
      EXPECT_EQ(text::format_utc_millis((*got)->resolved_at_ms), "2024-05-01T08:00:00.000Z");
      EXPECT_TRUE(listed);
      continue;
    }
    ASSERT_FALSE(got);
    // Only the start is compared, which leaves room for further detail after the fixed part of the
    // message.
    EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().starts_with(c.error)) << listed.error();
  }
}

TEST_F(KeyStore, ABadRowFailsTheWholeList) {
  ASSERT_TRUE(store_->put("good", sample("2024-05-01T10:00:00Z")));
  write_raw("'bad', 'nope', '0190f000-0000-7000-8000-0000000000ff', 'p', NULL, 's', 'n', 'web', 1, '2020-01-01T00:00:00Z'");
  // list() is all or nothing: one unreadable row turns the result into an error instead of being
  // skipped. get() reads by hash, so the good row next to it still comes back.
  EXPECT_FALSE(store_->list());
  EXPECT_TRUE(store_->get("good").value().has_value());
}

}  // namespace
}  // namespace key_resolution_store_test
}  // namespace qv::local_api
