// Tests of the local profile store: order, tombstones, unreadable documents, guarded writes and the
// owner switch.
#include "live_profiles/repositories/profiles_repo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "store_fixture.hpp"

namespace qv::app::live_profiles {
namespace profiles_repo_test {
namespace {

using testing::json_of;

class ProfilesRepoTest : public testing::StoreFixture {
 protected:
  std::vector<std::string> ids(bool include_deleted) {
    auto rows = run(repo_->list_rows(include_deleted));
    EXPECT_TRUE(rows.has_value());
    std::vector<std::string> out;
    for (const ProfileRow& row : rows.value_or(std::vector<ProfileRow>{})) out.push_back(row.profile_id);
    return out;
  }
};

TEST_F(ProfilesRepoTest, ListsNewestFirstThenByIdAndTombstonesOnRequest) {
  put("b", 20);
  put("a", 20);
  put("old", 5);
  put("gone", 30, true, true, 3);
  put("new", 40, true);
  EXPECT_EQ(ids(false), (std::vector<std::string>{"new", "a", "b", "old"}));
  EXPECT_EQ(ids(true), (std::vector<std::string>{"new", "gone", "a", "b", "old"}));

  const auto tombstone = row("gone");
  ASSERT_TRUE(tombstone.has_value());
  EXPECT_TRUE(tombstone->deleted);
  EXPECT_TRUE(tombstone->dirty);
  EXPECT_EQ(tombstone->server_version, 3);
  EXPECT_FALSE(row("unknown").has_value());
}

TEST_F(ProfilesRepoTest, UpsertReplacesEveryColumnAndUnreadableDocumentsReadAsNull) {
  put("p", 10, true, false, 0);
  const ProfileRow replaced{"p", json_of(R"({"z": 1, "a": [true]})"), 4, 5, 77, false, false};
  ASSERT_TRUE(run(repo_->upsert_row(replaced)).has_value());
  EXPECT_EQ(row("p"), replaced);

  execute("UPDATE live_profiles SET doc_json = '{not json' WHERE profile_id = 'p'");
  auto rows = run(repo_->list_rows(false));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1U);
  EXPECT_TRUE(rows->front().doc.is_null());
  EXPECT_EQ(rows->front().server_version, 5);

  EXPECT_TRUE(run(repo_->delete_row("never-there")).has_value());
  EXPECT_TRUE(run(repo_->delete_row("p")).has_value());
  EXPECT_FALSE(row("p").has_value());
}

TEST_F(ProfilesRepoTest, GuardedWritesApplyOnlyToTheRowAsRead) {
  put("p", 10, true);
  ProfileRow clean{"p", json_of("{}"), 2, 2, 99, false, false};
  struct Case {
    const char* what;
    std::optional<std::int64_t> read_at_ms;
    bool applies;
  };
  for (const Case& c : {Case{"changed meanwhile", 9, false}, Case{"as read", 10, true},
                        Case{"expected absent", std::nullopt, false}}) {
    put("p", 10, true);
    auto applied = run(repo_->upsert_row_if(clean, c.read_at_ms));
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, c.applies) << c.what;
    EXPECT_EQ(row("p")->dirty, !c.applies) << c.what;
  }
  EXPECT_TRUE(*run(repo_->upsert_row_if(ProfileRow{"fresh", json_of("{}"), 1, 1, 5, false, false}, std::nullopt)));
  EXPECT_FALSE(*run(repo_->delete_row_if("fresh", 4)));
  EXPECT_TRUE(row("fresh").has_value());
  EXPECT_TRUE(*run(repo_->delete_row_if("fresh", 5)));
  EXPECT_FALSE(row("fresh").has_value());
}

TEST_F(ProfilesRepoTest, OwnerSwitchWipesOnlyForAnotherUserAndLogsTheUnsentEditsItDrops) {
  put("p", 10, true);
  put("t", 11, true, true, 2);
  put("sent", 12, false, false, 3);
  ASSERT_TRUE(run(repo_->write_setting(kActiveKey, "p")).has_value());
  struct Step {
    std::string user;
    bool wiped;
    std::size_t rows_after;
  };
  for (const Step& step : {Step{"A", false, 3}, Step{"A", false, 3}, Step{"B", true, 0}}) {
    auto wiped = run(repo_->claim_owner(step.user));
    ASSERT_TRUE(wiped.has_value());
    EXPECT_EQ(*wiped, step.wiped) << step.user;
    EXPECT_EQ(ids(true).size(), step.rows_after) << step.user;
    EXPECT_EQ(setting(kOwnerKey), json::Value(step.user));
  }
  EXPECT_FALSE(setting(kActiveKey).has_value());
  const auto dropped = log_.sink().events_with_key("live_profiles.owner_switch_dropped_unsent");
  ASSERT_EQ(dropped.size(), 1U) << "only the switch to another user drops edits";
  EXPECT_EQ(dropped[0].level, log::Level::Warn);
  const std::optional<log::FieldValue> count = dropped[0].field("count");
  ASSERT_TRUE(count.has_value() && std::holds_alternative<std::int64_t>(*count));
  EXPECT_EQ(std::get<std::int64_t>(*count), 2) << "the edit and the tombstone, not the sent row";

  put("clean", 20);
  ASSERT_TRUE(*run(repo_->claim_owner("C")));
  EXPECT_EQ(log_.count("live_profiles.owner_switch_dropped_unsent"), 1U) << "nothing unsent, nothing logged";
}

TEST_F(ProfilesRepoTest, AnOwnerThatIsNoStringIsReplacedWithoutWiping) {
  put("p", 10);
  for (const char* stored : {"42", "{oops", "null"}) {
    execute(std::string("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES "
                        "('live_profiles.owner_user_id', '") + stored + "', 1)");
    auto wiped = run(repo_->claim_owner("A"));
    ASSERT_TRUE(wiped.has_value());
    EXPECT_FALSE(*wiped) << stored;
    EXPECT_TRUE(row("p").has_value()) << stored;
    EXPECT_EQ(setting(kOwnerKey), json::Value("A"));
  }
}

}  // namespace
}  // namespace profiles_repo_test
}  // namespace qv::app::live_profiles
