// tests/schema_test.cpp - a new file gets the complete schema: every table, column, index and
// constraint of the ten migrations.
#include "qv/db/schema.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "support.hpp"

namespace qv::db {
namespace schema_test {
namespace {

using testing::query_texts;
using testing::TempFolder;

// Opens a new store (all ten migrations), closes it, and inspects the file on a plain connection.
class SchemaTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes GoogleTest skip the test body, so the tests can rely on
  // connection_ being set.
  void SetUp() override {
    {
      // The inner scope ends both objects before the plain connection opens, with db destroyed
      // ahead of the runtime it was given. What the tests then read is what the file holds, not
      // the state of a live writer.
      async::Runtime runtime({.worker_threads = 2, .blocking_threads = 1});
      auto db = open_database(file_, runtime);
      ASSERT_TRUE(db.has_value()) << db.error().message();
    }
    auto opened = Connection::open(file_, OpenMode::ReadWriteCreate);
    ASSERT_TRUE(opened.has_value());
    connection_.emplace(std::move(*opened));
    // SQLite keeps this setting per connection and normally starts with it off. Without it the
    // game_sessions row naming 'no-such-live' would be accepted.
    ASSERT_TRUE(connection_->execute_script("PRAGMA foreign_keys = ON").has_value());
  }

  // Valid only after SetUp has succeeded; the optional is dereferenced without a check.
  Connection& c() { return *connection_; }

  // "name:TYPE" per column, "!" for NOT NULL, "*" for a primary-key column.
  std::string columns(const std::string& table) {
    // "notnull" is quoted because NOTNULL is an SQLite operator. pk is the column's position in
    // the key counted from 1, so pk > 0 also marks the later columns of a composite key. For
    // settings the result is "key:TEXT*,value:TEXT!,updated_at_ms:INTEGER!".
    auto st = c().prepare(
        "SELECT group_concat(name || ':' || type || iif(\"notnull\", '!', '') || iif(pk > 0, '*', ''), ',') "
        "FROM pragma_table_info(?1)");
    EXPECT_TRUE(st.has_value());
    EXPECT_TRUE(st->bind_all(table).has_value());
    // An aggregate without GROUP BY gives one row even for an unknown table, so this step does not
    // detect a missing one; the caller's comparison of the text has to.
    EXPECT_EQ(st->step(), true);
    return st->column_text(0);
  }

  // Member order matters: file_ is built from folder_, and connection_, declared last, is closed
  // before the folder is removed.
  TempFolder folder_;
  std::filesystem::path file_ = folder_ / "data" / "agent.db";
  std::optional<Connection> connection_;
};

TEST_F(SchemaTest, EveryTableWithItsColumns) {
  // A text key shown as "TEXT*" accepts NULL, since SQLite does not imply NOT NULL for such a key
  // in an ordinary rowid table. In a WITHOUT ROWID table such as ingest_minutes it is implied,
  // hence "TEXT!*". A new column has to be added here at its place in the table, because the
  // strings are compared whole.
  const std::map<std::string, std::string> expected = {
      {"settings", "key:TEXT*,value:TEXT!,updated_at_ms:INTEGER!"},
      {"session",
       "id:INTEGER*,user_id:TEXT!,email:TEXT!,sid:TEXT!,roles:TEXT!,must_change_password:INTEGER!,"
       "logged_in_at_ms:INTEGER!,refresh_expires_at_ms:INTEGER!,email_verified:INTEGER!"},
      {"user_preferences",
       "user_id:TEXT*,language:TEXT!,theme:TEXT!,remote_synced_at_ms:INTEGER,updated_at_ms:INTEGER!"},
      {"lives",
       "live_id:TEXT*,room_id:TEXT!,unique_id:TEXT!,observer:INTEGER!,started_at:TEXT!,ended_at:TEXT,"
       "end_reason:TEXT"},
      {"game_sessions",
       "game_session_id:TEXT*,live_id:TEXT!,game_id:TEXT!,platform:TEXT!,roblox_session_id:TEXT,"
       "started_at:TEXT!,ended_at:TEXT"},
      {"clock_skew", "id:INTEGER*,skew_ms:INTEGER!,measured_at:TEXT!"},
      {"game_configs",
       "game_id:TEXT*,config_version:INTEGER!,etag:TEXT!,is_default:INTEGER!,config_json:TEXT!,fetched_at:TEXT!"},
      {"local_api_key_resolutions",
       "key_sha256:TEXT*,game_id:TEXT!,key_id:TEXT!,key_prefix:TEXT!,key_expires_at:TEXT,slug:TEXT!,name:TEXT!,"
       "platform:TEXT!,config_version:INTEGER!,resolved_at:TEXT!"},
      {"ingest_lives",
       "live_id:TEXT*,user_id:TEXT!,room_id:TEXT!,unique_id:TEXT!,observer:INTEGER!,started_at:TEXT!,"
       "ended_at:TEXT,end_reason:TEXT,last_event_at:TEXT,next_seq:INTEGER!,final_sealed:INTEGER!"},
      {"ingest_viewers", "live_id:TEXT!*,viewer_id:TEXT!*,unique_id:TEXT!,nickname:TEXT!,avatar_url:TEXT"},
      {"ingest_rows",
       "row_id:INTEGER*,live_id:TEXT!,seq:INTEGER!,kind:TEXT!,ts:TEXT!,viewer_id:TEXT!,game_id:TEXT,"
       "game_session_id:TEXT,gift_id:TEXT,gift_name:TEXT,gift_image_url:TEXT,gift_count:INTEGER,"
       "diamonds_unit:INTEGER,streak_id:TEXT,streak_open:INTEGER!,last_frame_at_ms:INTEGER,comment_text:TEXT,"
       "interaction_type:TEXT,sub_months:INTEGER,batch_id:TEXT"},
      {"ingest_minutes",
       "live_id:TEXT!*,minute_ts:TEXT!*,viewers:INTEGER,likes:INTEGER!,joins:INTEGER!,comments:INTEGER!,"
       "gifts:INTEGER!,diamonds:INTEGER!,open_streaks:INTEGER!,batch_id:TEXT"},
      {"ingest_session_marks",
       "game_session_id:TEXT*,live_id:TEXT!,game_id:TEXT!,platform:TEXT!,started_at:TEXT!,ended_at:TEXT,"
       "sent:INTEGER!,sent_ended:INTEGER!"},
      {"ingest_batches",
       "batch_id:TEXT*,live_id:TEXT!,user_id:TEXT!,created_at:TEXT!,final:INTEGER!,status:TEXT!,body_gz:BLOB!,"
       "gz_bytes:INTEGER!,raw_bytes:INTEGER!,rows:INTEGER!,attempts:INTEGER!,next_attempt_at_ms:INTEGER!,"
       "last_attempt_at_ms:INTEGER,last_error_code:TEXT,reject_reason:TEXT,reject_path:TEXT,server_status:TEXT,"
       "confirmed_at_ms:INTEGER"},
      {"tiktok_ownership", "user_id:TEXT!*,tiktok_user_id:TEXT!,unique_id:TEXT!,verified_at:TEXT!"},
      {"installed_kits",
       "game_id:TEXT*,slug:TEXT!,version:TEXT!,target:TEXT!,root:TEXT!,entry:TEXT,files_json:TEXT!,"
       "conflicts_json:TEXT!,installed_at:TEXT!"},
      {"game_controls", "game_id:TEXT*,settings_version:TEXT,response_json:TEXT!,fetched_at:TEXT!"},
      {"regional_gift_uploads", "user_id:TEXT!*,region:TEXT!*,uploaded_at:TEXT!"},
      {"live_profiles",
       "profile_id:TEXT*,doc_json:TEXT!,profile_version:INTEGER!,server_version:INTEGER!,dirty:INTEGER!,"
       "deleted:INTEGER!,updated_at_ms:INTEGER!"},
  };
  std::vector<std::string> names;
  // The map iterates in byte order, the same order as SQLite's default collation in ORDER BY name,
  // so names can be compared with the query below without sorting. The checks do not stop the
  // loop, so one run reports every table that differs.
  for (const auto& [table, cols] : expected) {
    names.push_back(table);
    EXPECT_EQ(columns(table), cols) << table;
  }
  // Compares the complete list, so a table missing from the map fails as well as one missing from
  // the file. SQLite's internal tables, such as sqlite_sequence, are filtered out by their prefix.
  EXPECT_EQ(query_texts(c(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "ORDER BY name"),
            names);
  EXPECT_EQ(query_texts(c(), "PRAGMA user_version"), std::vector<std::string>{"10"});
  EXPECT_EQ(query_texts(c(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
            std::vector<std::string>{"0"});
}

TEST_F(SchemaTest, StrictAndWithoutRowidTables) {
  // strict marks tables whose column types are enforced. In them a BLOB in a TEXT column is
  // refused, which one row of the constraint test relies on.
  EXPECT_EQ(query_texts(c(), "SELECT name FROM pragma_table_list WHERE schema = 'main' AND strict ORDER BY name"),
            (std::vector<std::string>{"regional_gift_uploads", "tiktok_ownership"}));
  // wr marks WITHOUT ROWID tables, which are stored by their primary key. Both listed here have a
  // key of two columns.
  EXPECT_EQ(query_texts(c(), "SELECT name FROM pragma_table_list WHERE schema = 'main' AND wr ORDER BY name"),
            (std::vector<std::string>{"ingest_minutes", "ingest_viewers"}));
}

TEST_F(SchemaTest, EveryIndexWithItsColumnsAndCondition) {
  // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have a NULL sql and are left out.
  // Inside the subquery the bare name is the indexed column, while m.name is the index. The order
  // of the columns is part of the check, since it decides which lookups an index can serve.
  EXPECT_EQ(query_texts(c(), "SELECT m.name || '(' || m.tbl_name || ': ' || "
                             "(SELECT group_concat(name, ',') FROM pragma_index_info(m.name)) || ')' "
                             "FROM sqlite_master m WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.name"),
            (std::vector<std::string>{
                "installed_kits_slug(installed_kits: slug)",
                "ix_game_sessions_live_id(game_sessions: live_id)",
                "ix_ingest_batches_confirmed(ingest_batches: confirmed_at_ms)",
                "ix_ingest_batches_pending(ingest_batches: user_id,created_at)",
                "ix_ingest_rows_batch(ingest_rows: batch_id)",
                "ix_ingest_rows_streak(ingest_rows: live_id,viewer_id,gift_id,streak_id)",
                "ix_ingest_rows_unsealed(ingest_rows: live_id,seq)",
                "ix_ingest_session_marks_live(ingest_session_marks: live_id)",
            }));
  // The planner uses a partial index only when a query's own WHERE implies the index's condition.
  // A changed condition can therefore leave results correct while queries stop using the index.
  const std::map<std::string, std::string> conditions = {
      {"ix_ingest_rows_unsealed", "WHERE batch_id IS NULL"},
      {"ix_ingest_rows_streak", "WHERE streak_open = 1"},
      {"ix_ingest_batches_pending", "WHERE status = 'pending'"},
      {"ix_ingest_batches_confirmed", "WHERE status = 'confirmed'"},
  };
  const auto partial = query_texts(c(), "SELECT m.name FROM sqlite_master m, pragma_index_list(m.tbl_name) l "
                                        "WHERE m.type = 'index' AND l.name = m.name AND l.partial ORDER BY m.name");
  // Together with the loop this works both ways: each listed index must carry its condition, and a
  // further partial index changes the count.
  EXPECT_EQ(partial.size(), conditions.size());
  for (const auto& [index, condition] : conditions) {
    auto st = c().prepare("SELECT sql FROM sqlite_master WHERE name = ?1");
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(st->bind_all(index).has_value());
    // An index missing from the file gives no row and stops the test here, before its text is
    // read.
    ASSERT_EQ(st->step(), true);
    // The sql column keeps the statement as it was written, so spacing and letter case in the
    // migration must match the expected condition.
    EXPECT_NE(st->column_text(0).find(condition), std::string::npos) << index;
  }
  // The unique pair of ingest_rows.
  EXPECT_EQ(query_texts(c(), "SELECT group_concat(i.name, ',') FROM pragma_index_list('ingest_rows') l, "
                             "pragma_index_info(l.name) i WHERE l.\"unique\" AND l.origin = 'u'"),
            std::vector<std::string>{"live_id,seq"});
}

// One statement and whether the schema must take it. A refusal may come from a CHECK, a foreign
// key, a unique pair or a column type; the reason is not recorded.
struct Insert {
  const char* sql;
  bool accepted;
};

TEST_F(SchemaTest, ConstraintsAcceptAndRefuseRows) {
  // The rows run in order on one database and build on each other: 'g1' needs the live 'l1' added
  // earlier, and the second ingest row for ('l', 1) is refused because the first holds that pair.
  // Many refused rows differ from an accepted one in a single value, which shows the rule at work.
  // For tiktok_ownership, an id of 20 digits passes, while an empty one and one of 21 digits do
  // not.
  const Insert cases[] = {
      {"INSERT INTO session VALUES (1, 'u', 'e', 's', '[]', 0, 1, 2, 1)", true},
      {"INSERT INTO session VALUES (2, 'u', 'e', 's', '[]', 0, 1, 2, 1)", false},
      {"INSERT INTO clock_skew VALUES (1, 5, 't')", true},
      {"INSERT INTO clock_skew VALUES (2, 5, 't')", false},
      {"INSERT INTO user_preferences VALUES ('u', 'ca', 'dark', NULL, 1)", true},
      {"INSERT INTO user_preferences VALUES ('v', 'xx', 'dark', NULL, 1)", false},
      {"INSERT INTO user_preferences VALUES ('w', 'es', 'blue', NULL, 1)", false},
      {"INSERT INTO lives VALUES ('l1', 'r', 'u', 0, 't', NULL, NULL)", true},
      {"INSERT INTO lives VALUES ('l2', 'r', 'u', 2, 't', NULL, NULL)", false},
      {"INSERT INTO lives VALUES ('l3', 'r', 'u', 1, 't', 't', 'launch_failed')", true},
      {"INSERT INTO lives VALUES ('l4', 'r', 'u', 1, 't', 't', 'crashed')", false},
      {"INSERT INTO game_sessions VALUES ('g1', 'l1', 'game', 'roblox', NULL, 't', NULL)", true},
      {"INSERT INTO game_sessions VALUES ('g2', 'l1', 'game', 'xbox', NULL, 't', NULL)", false},
      {"INSERT INTO game_sessions VALUES ('g3', 'no-such-live', 'game', 'web', NULL, 't', NULL)", false},
      {"INSERT INTO game_configs VALUES ('g', 0, 'e', 0, '{}', 't')", false},
      {"INSERT INTO local_api_key_resolutions VALUES ('h', 'g', 'k', 'p', NULL, 's', 'n', 'pc', 1, 't')", false},
      {"INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id) VALUES ('l', 1, 'gift', 't', 'v')", true},
      {"INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id) VALUES ('l', 1, 'comment', 't', 'v')", false},
      {"INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id) VALUES ('l', 2, 'like', 't', 'v')", false},
      {"INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, interaction_type) "
       "VALUES ('l', 3, 'interaction', 't', 'v', 'like')",
       false},
      {"INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, "
       "raw_bytes, rows, next_attempt_at_ms) VALUES ('b', 'l', 'u', 't', 0, 'sent', X'00', 1, 1, 1, 0)",
       false},
      {"INSERT INTO tiktok_ownership VALUES ('u1', '12345678901234567890', 'name', 't')", true},
      {"INSERT INTO tiktok_ownership VALUES ('u2', '', 'name', 't')", false},
      {"INSERT INTO tiktok_ownership VALUES ('u3', '123456789012345678901', 'name', 't')", false},
      {"INSERT INTO tiktok_ownership VALUES ('u4', '1', 'name', X'00')", false},
      {"INSERT INTO installed_kits (game_id, slug, version, target, root, files_json, installed_at) "
       "VALUES ('g', 's', '1', 'steam', '/r', '[]', 't')",
       false},
      {"INSERT INTO regional_gift_uploads VALUES ('u', 'ES', 't')", true},
      {"INSERT INTO regional_gift_uploads VALUES ('u', 'ESP', 't')", false},
      {"INSERT INTO live_profiles (profile_id, doc_json, dirty, updated_at_ms) VALUES ('p', '{}', 2, 1)", false},
  };
  for (const Insert& row : cases) {
    // Adds the statement to a failure message, which would otherwise show only two booleans.
    SCOPED_TRACE(row.sql);
    // Only acceptance is compared, not the error text, so a mistyped statement also counts as
    // refused. When adding a refused row, keep a nearly identical accepted one beside it, as with
    // session ids 1 and 2.
    EXPECT_EQ(c().execute_script(row.sql).has_value(), row.accepted);
  }
}

TEST_F(SchemaTest, ColumnDefaults) {
  // Each insert leaves out columns that are NOT NULL in the schema, so it can succeed only if they
  // have defaults. The kit row also matches the refused 'steam' row of the constraint test except
  // for its target, which shows that the target was the cause there.
  ASSERT_TRUE(c().execute_script(
                     "INSERT INTO installed_kits (game_id, slug, version, target, root, files_json, installed_at) "
                     "VALUES ('g', 's', '1', 'fivem', '/r', '[]', 't');"
                     "INSERT INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, started_at) "
                     "VALUES ('l', 'u', 'r', 'n', 0, 't');"
                     "INSERT INTO live_profiles (profile_id, doc_json, updated_at_ms) VALUES ('p', '{}', 1)")
                  .has_value());
  EXPECT_EQ(query_texts(c(), "SELECT conflicts_json FROM installed_kits"), std::vector<std::string>{"[]"});
  // query_texts reads only the first column, so the values are joined into one. A NULL in either
  // would make the whole result NULL instead of "1,0".
  EXPECT_EQ(query_texts(c(), "SELECT next_seq || ',' || final_sealed FROM ingest_lives"),
            std::vector<std::string>{"1,0"});
  EXPECT_EQ(query_texts(c(), "SELECT profile_version || ',' || server_version || ',' || dirty || ',' || deleted "
                             "FROM live_profiles"),
            std::vector<std::string>{"0,0,0,0"});
}

TEST_F(SchemaTest, MigrationsTwoAndFourCanRunTwice) {
  // migrations() counts from 0, so [1] is the second migration and [3] the fourth. Both run here
  // over the finished schema, so success means that they tolerate what is already there.
  EXPECT_TRUE(c().execute_script(migrations()[1]).has_value());
  EXPECT_TRUE(c().execute_script(migrations()[3]).has_value());
  // The first migration fails on a store that already has its schema, so it can be applied only
  // once per file.
  EXPECT_FALSE(c().execute_script(migrations()[0]).has_value());
}

}  // namespace
}  // namespace schema_test
}  // namespace qv::db
