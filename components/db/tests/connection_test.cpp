// tests/connection_test.cpp - the RAII layer: binding and reading values, scripts, transaction and
// savepoint guards, read-only connections.
#include "qv/db/connection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qv/db/transaction.hpp"
#include "support.hpp"

namespace qv::db {
namespace connection_test {
namespace {

using testing::query_texts;
using testing::TempFolder;

// Exercises the connection layer against a real file database that is built afresh for each test.
// SetUp opens the file and creates two tables: `t`, whose column has no declared type, and `n`,
// which rejects NULL. Most tests write through `insert` and then compare `values()`, which reads
// everything back as SQL literals, so a wrong type shows up as well as a wrong value. The later
// tests cover reuse of kept statements, the transaction and savepoint guards, and read-only
// connections to the same file.
class ConnectionTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so the tests can rely on an open
  // connection and both tables.
  void SetUp() override {
    auto opened = Connection::open(folder_ / "plain.db", OpenMode::ReadWriteCreate);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    connection_.emplace(std::move(*opened));
    // `v` has no declared type, so SQLite applies no conversion and keeps each value in the type
    // it was bound with.
    ASSERT_TRUE(connection_->execute_script("CREATE TABLE t (v); CREATE TABLE n (x INTEGER NOT NULL)").has_value());
  }

  // Dereferences the optional unchecked, so it is valid only after SetUp has filled it.
  Connection& c() { return *connection_; }

  // `quote` keeps apart what plain text would merge: NULL, '' and X'' all read differently. Rowid
  // order is insertion order here, because rows are only appended.
  std::vector<std::string> values() { return query_texts(c(), "SELECT quote(v) FROM t ORDER BY rowid"); }

  // Declared before the connection, so it is destroyed after it and the file is closed while its
  // folder object still exists.
  TempFolder folder_;
  std::optional<Connection> connection_;
};

template <class T>
std::expected<std::int64_t, Error> insert(Connection& connection, const T& value) {
  return connection.execute("INSERT INTO t (v) VALUES (?1)", value);
}

TEST_F(ConnectionTest, BoundValuesArriveWithTheirTypesAndAreNeverSql) {
  // A zero byte would cut a C string short, 0xFF is not valid UTF-8, and 0x27 is a single quote
  // that would end a literal if spliced into SQL.
  const std::uint8_t bytes[] = {0x00, 0xFF, 0x27};
  ASSERT_TRUE(insert(c(), std::numeric_limits<std::int64_t>::min()).has_value());
  ASSERT_TRUE(insert(c(), true).has_value());
  // Above the 32-bit signed maximum of 2147483647; narrowing to that width would bring back
  // -294967296.
  ASSERT_TRUE(insert(c(), std::uint32_t{4000000000U}).has_value());
  ASSERT_TRUE(insert(c(), 0.5).has_value());
  // Spliced into the statement, this text would close the literal and drop the table. Bound, it is
  // stored as is, and `quote` merely doubles its inner quote.
  ASSERT_TRUE(insert(c(), std::string("x'); DROP TABLE t; --")).has_value());
  ASSERT_TRUE(insert(c(), "ñ").has_value());
  ASSERT_TRUE(insert(c(), Blob{bytes}).has_value());
  // An empty blob has to stay a zero-length blob (X''), distinct from the NULL bound next.
  ASSERT_TRUE(insert(c(), Blob{}).has_value());
  ASSERT_TRUE(insert(c(), Null{}).has_value());
  ASSERT_TRUE(insert(c(), std::optional<int>()).has_value());
  ASSERT_TRUE(insert(c(), std::optional<int>(7)).has_value());
  EXPECT_EQ(values(), (std::vector<std::string>{"-9223372036854775808", "1", "4000000000", "0.5",
                                                "'x''); DROP TABLE t; --'", "'ñ'", "X'00FF27'", "X''", "NULL",
                                                "NULL", "7"}));
}

TEST_F(ConnectionTest, AnUnsignedValueAboveTheSignedRangeIsRefused) {
  // SQLite integers are signed 64-bit, so a plain cast of this value would silently store -1.
  auto refused = insert(c(), std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, Code::Invalid);
  EXPECT_TRUE(values().empty());
}

TEST_F(ConnectionTest, ColumnsReadBackWhatWasStored) {
  const std::vector<std::uint8_t> bytes = {1, 0, 2};
  // The explicit length keeps the embedded zero byte; built from the literal alone, the string
  // would end after "a".
  const std::string text("a\0b", 3);
  ASSERT_TRUE(c().execute("INSERT INTO t (v) VALUES (?1), (?2), (?3), (?4)", std::int64_t{-5}, text, Blob{bytes},
                          Null{})
                  .has_value());
  // One statement inserts four rows into an empty table, so the last rowid and the change count
  // are both 4.
  EXPECT_EQ(c().last_insert_rowid(), 4);
  EXPECT_EQ(c().changes(), 4);
  auto st = c().prepare("SELECT v FROM t ORDER BY rowid");
  ASSERT_TRUE(st.has_value());
  // `step` yields true for a row, false at the end, or an error. It is asserted because the column
  // reads that follow need a current row.
  ASSERT_EQ(st->step(), true);
  EXPECT_EQ(st->column_int64(0), -5);
  EXPECT_EQ(st->column_optional_int64(0), -5);
  ASSERT_EQ(st->step(), true);
  EXPECT_EQ(st->column_text(0), text);
  ASSERT_EQ(st->step(), true);
  EXPECT_EQ(st->column_blob(0), bytes);
  ASSERT_EQ(st->step(), true);
  EXPECT_TRUE(st->column_is_null(0));
  // Plain `column_text` turns NULL into an empty string; only `column_is_null` and the optional
  // readers tell the two apart.
  EXPECT_EQ(st->column_text(0), "");
  EXPECT_EQ(st->column_optional_text(0), std::nullopt);
  EXPECT_EQ(st->column_optional_int64(0), std::nullopt);
  EXPECT_EQ(st->step(), false);
}

TEST_F(ConnectionTest, EngineErrorsCarryTheEngineMessage) {
  // One prepared statement holds one SQL statement. Trailing SQL is reported as Invalid rather
  // than silently left out.
  auto two = c().prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().code, Code::Invalid);

  auto constraint = c().execute("INSERT INTO n (x) VALUES (?1)", Null{});
  ASSERT_FALSE(constraint.has_value());
  EXPECT_EQ(constraint.error().code, Code::Storage);
  EXPECT_EQ(constraint.error().message(), "NOT NULL constraint failed: n.x");

  // The first statement is fine and the second is incomplete. The detail quotes only the failing
  // one, with its run of spaces collapsed to one.
  auto script = c().execute_script("CREATE TABLE ok (a);\n  CREATE   TABLE broken (");
  ASSERT_FALSE(script.has_value());
  EXPECT_NE(script.error().detail.find("(en «CREATE TABLE broken (»)"), std::string::npos) << script.error().detail;
}

TEST_F(ConnectionTest, ExecuteReusesItsStatementsWithoutCarryingStateOver) {
  constexpr std::string_view kInsert = "INSERT INTO t (v) VALUES (?1)";
  // A value bound for one run is not there for the next.
  ASSERT_TRUE(c().execute(kInsert, 1).has_value());
  // With nothing bound, ?1 is NULL. Had the earlier binding survived, this would store a second 1
  // instead.
  ASSERT_TRUE(c().execute(kInsert).has_value());
  // A run that failed leaves the statement ready for the next.
  constexpr std::string_view kStrict = "INSERT INTO n (x) VALUES (?1)";
  // SQLite refuses to bind to a statement that has been stepped and not reset, so the failed run
  // must be reset for the next call to work.
  ASSERT_FALSE(c().execute(kStrict, Null{}).has_value());
  ASSERT_TRUE(c().execute(kStrict, 2).has_value());
  // Kept statements neither hold the table nor outlive its shape.
  ASSERT_TRUE(c().execute_script("DROP TABLE n; CREATE TABLE n (x INTEGER NOT NULL, y DEFAULT 'y')").has_value());
  // The text was first prepared against the old `n`. The row holding 2 went with that table, so
  // only 3 remains, with the default for `y`.
  ASSERT_TRUE(c().execute(kStrict, 3).has_value());
  EXPECT_EQ(query_texts(c(), "SELECT x || y FROM n"), std::vector<std::string>{"3y"});
  // More texts than are kept: the oldest are prepared again when they come back.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 80; ++k) {
      // Each k gives a different text, so the second round asks again for all 80 texts of the
      // first.
      const std::string sql = "INSERT INTO t (v) VALUES (?1 + " + std::to_string(k) + ")";
      ASSERT_TRUE(c().execute(sql, 1000).has_value()) << sql;
    }
  }
  // Kept statements do not stand in the way of a commit.
  auto tx = Transaction::begin(c());
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(c().execute(kInsert, 4).has_value());
  ASSERT_TRUE(tx->commit().has_value());
  const auto stored = values();
  // 2 rows from the first runs, 2 x 80 from the loop and 1 from the transaction make 163, so the
  // last index is 162.
  ASSERT_EQ(stored.size(), 163U);
  EXPECT_EQ(stored[0], "1");
  EXPECT_EQ(stored[1], "NULL");
  EXPECT_EQ(stored[2], "1000");
  EXPECT_EQ(stored[162], "4");
}

TEST_F(ConnectionTest, KeptStatementsAreLentOnceAndComeBackResetAndUnbound) {
  for (int v = 1; v <= 3; ++v) ASSERT_TRUE(insert(c(), v).has_value());
  constexpr std::string_view kFrom = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";
  // An error ends this loop just as the last row does, so callers compare the whole list to notice
  // missing rows.
  const auto rest = [](Statement& statement) {
    std::vector<std::int64_t> seen;
    for (auto row = statement.step(); row.has_value() && *row; row = statement.step()) {
      seen.push_back(statement.column_int64(0));
    }
    return seen;
  };
  {
    auto outer = c().prepare_cached(kFrom);
    ASSERT_TRUE(outer.has_value());
    // Bound to 2, the query yields 2 and 3. One row is read here, and the other must still be
    // waiting at the end of the block.
    ASSERT_TRUE(outer->bind_all(2).has_value());
    const auto first = outer->step();
    ASSERT_TRUE(first.has_value() && *first);
    EXPECT_EQ(outer->column_int64(0), 2);
    // The same text while the kept statement is out: a statement of its own, the outer one untouched.
    auto inner = c().prepare_cached(kFrom);
    ASSERT_TRUE(inner.has_value());
    ASSERT_TRUE(inner->bind_all(1).has_value());
    EXPECT_EQ(rest(*inner), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_TRUE(c().execute(kFrom, 1).has_value());
    // More texts than are kept while it is out: a lent statement is never dropped.
    for (int k = 0; k < 80; ++k) {
      ASSERT_TRUE(c().execute("SELECT ?1 + " + std::to_string(k), k).has_value());
    }
    // The outer cursor goes on from where it stopped, despite the inner statement, the `execute`
    // of the same text and the 80 others.
    EXPECT_EQ(rest(*outer), (std::vector<std::int64_t>{3}));
  }
  // Handed back half-read and bound: it starts again with nothing bound (v >= NULL matches nothing).
  {
    auto again = c().prepare_cached(kFrom);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(rest(*again).empty());
    // The statement has been stepped to its end, so it needs a reset before a new value can be
    // bound.
    again->reset();
    ASSERT_TRUE(again->bind_all(3).has_value());
    EXPECT_EQ(rest(*again), (std::vector<std::int64_t>{3}));
  }
  // Errors of the text reach the caller as from `prepare`.
  EXPECT_EQ(c().prepare_cached("SELECT FROM").error().code, Code::Storage);
  EXPECT_EQ(c().prepare_cached("SELECT 1; SELECT 2").error().code, Code::Invalid);
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted) {
  {
    auto tx = Transaction::begin(c(), TransactionKind::Immediate);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(insert(c(), 1).has_value());
    // Checked inside the scope, so that the check after it proves the guard's destructor ended the
    // transaction.
    EXPECT_TRUE(c().in_transaction());
  }
  EXPECT_FALSE(c().in_transaction());
  EXPECT_TRUE(values().empty());
  {
    auto tx = Transaction::begin(c());
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(insert(c(), 2).has_value());
    ASSERT_TRUE(tx->commit().has_value());
  }
  EXPECT_EQ(values(), std::vector<std::string>{"2"});
}

TEST_F(ConnectionTest, SavepointRollsBackOnlyItsOwnStatements) {
  auto tx = Transaction::begin(c());
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(insert(c(), 1).has_value());
  {
    auto dropped = Savepoint::open(c(), "rules_state");
    ASSERT_TRUE(dropped.has_value());
    ASSERT_TRUE(insert(c(), 2).has_value());
  }
  try {
    auto thrown = Savepoint::open(c(), "rules_state");
    ASSERT_TRUE(thrown.has_value());
    ASSERT_TRUE(insert(c(), 3).has_value());
    // Stack unwinding destroys the guard without a release, so row 3 is undone just as row 2 was.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  {
    auto kept = Savepoint::open(c(), "kept");
    ASSERT_TRUE(kept.has_value());
    ASSERT_TRUE(insert(c(), 4).has_value());
    // Release only hands row 4 to the outer transaction; it is kept for good by the commit below.
    ASSERT_TRUE(kept->release().has_value());
  }
  EXPECT_TRUE(c().in_transaction());
  ASSERT_TRUE(tx->commit().has_value());
  EXPECT_EQ(values(), (std::vector<std::string>{"1", "4"}));
}

TEST_F(ConnectionTest, SavepointNamesMustBePlainIdentifiers) {
  // An identifier cannot be a bound parameter, so its characters matter. These are empty, start
  // with a digit, contain a space, semicolon or quote, or run one character too long.
  const std::string refused_names[] = {"", "1abc", "a b", "x; DROP TABLE t", "sp\"", std::string(65, 'a')};
  for (const std::string& name : refused_names) {
    SCOPED_TRACE(name);
    auto refused = Savepoint::open(c(), name);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, Code::Invalid);
  }
  // A SAVEPOINT outside a transaction starts one, so this shows that no refused name reached the
  // engine as a statement.
  EXPECT_FALSE(c().in_transaction());
  EXPECT_EQ(query_texts(c(), "SELECT name FROM sqlite_master WHERE name = 't'"), std::vector<std::string>{"t"});
  // One underscore plus 63 letters makes 64 characters, the longest name accepted; 65 was refused
  // above.
  auto longest = Savepoint::open(c(), "_" + std::string(63, 'Z'));
  EXPECT_TRUE(longest.has_value());
}

TEST_F(ConnectionTest, ReadConnectionsReadButNeverWriteAndWaitForLocks) {
  ASSERT_TRUE(insert(c(), 1).has_value());
  auto reader = open_read_connection(folder_ / "plain.db");
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  EXPECT_EQ(query_texts(*reader, "SELECT v FROM t"), std::vector<std::string>{"1"});
  EXPECT_EQ(query_texts(*reader, "PRAGMA busy_timeout"), std::vector<std::string>{"5000"});
  // SQLite keeps this setting per connection, so opening the file for reading has to set it again.
  EXPECT_EQ(query_texts(*reader, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
  auto write = reader->execute("INSERT INTO t (v) VALUES (?1)", 2);
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().code, Code::Storage);
  EXPECT_EQ(write.error().message(), "attempt to write a readonly database");

  const auto missing = folder_ / "missing.db";
  auto absent = open_read_connection(missing);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().code, Code::Storage);
  // A failed read-only open must not leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace connection_test
}  // namespace qv::db
