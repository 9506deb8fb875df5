// Tests of the profiles service: the limit, the game rule, deletes, duplicates and the change events.
#include "live_profiles/services/profiles_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace profiles_service_test {
namespace {

using testing::json_of;
using testing::profile_text;

class ProfilesServiceTest : public testing::ServiceFixture {
 protected:
  std::expected<ProfileDetail, platform::CommandError> save(const std::string& text,
                                                            std::optional<std::string> id = std::nullopt) {
    return run(profiles_->save(json_of(text), std::move(id)));
  }
  static std::string code(const platform::CommandError& error) {
    return error.code + (error.reason ? " " + *error.reason : "");
  }
};

TEST_F(ProfilesServiceTest, LimitOfFiftyCountsOnlyLiveProfiles) {
  for (int i = 0; i < 49; ++i) stored(std::string("p").append(std::to_string(i)), 100 + i, 1);
  stored("tomb-1", 10, 4, "[]", true);
  stored("tomb-2", 11, 4, "[]", true);
  auto fiftieth = save(profile_text("nuevo"), "");
  ASSERT_TRUE(fiftieth.has_value()) << code(fiftieth.error());
  EXPECT_EQ(fiftieth->summary.profile_id.size(), 36U);
  EXPECT_EQ(fiftieth->summary.server_version, 0);
  EXPECT_TRUE(fiftieth->summary.dirty);

  auto refused = save(profile_text("uno más"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(code(refused.error()), "LIVE_PROFILE_LIMIT");
  auto edited = save(profile_text("editado"), "p3");
  ASSERT_TRUE(edited.has_value()) << code(edited.error());
  EXPECT_EQ(edited->summary.name, "editado");
  EXPECT_EQ(edited->summary.profile_version, 1);
  EXPECT_EQ(edited->profile["profile_version"], 1);
}

TEST_F(ProfilesServiceTest, ConcurrentNewSavesKeepTheLimit) {
  for (int i = 0; i < 49; ++i) stored(std::string("p").append(std::to_string(i)), 100 + i, 1);
  using namespace boost::asio::experimental::awaitable_operators;
  auto both = run([this]() -> boost::asio::awaitable<int> {
    auto [a, b] = co_await (profiles_->save(json_of(profile_text("a")), std::nullopt) &&
                            profiles_->save(json_of(profile_text("b")), std::nullopt));
    co_return int(a.has_value()) + int(b.has_value());
  }());
  EXPECT_EQ(both, 1);
  EXPECT_EQ(run(profiles_->list())->size(), 50U);
}

TEST_F(ProfilesServiceTest, AGameBelongsToOneLiveProfile) {
  stored("owner", 10, 1, R"(["g1"])");
  stored("tomb", 11, 2, R"(["g2"])", true);
  struct Case {
    std::optional<std::string> id;
    std::string games;
    std::string outcome;
  };
  for (const Case& c : {Case{std::nullopt, R"(["g0", "g1"])", "LIVE_PROFILE_GAME_TAKEN g1"},
                        Case{"owner", R"(["g1", "g3"])", "ok"}, Case{std::nullopt, R"(["g2"])", "ok"}}) {
    auto saved = save(profile_text("x", c.games), c.id);
    EXPECT_EQ(saved ? "ok" : code(saved.error()), c.outcome) << c.games;
  }
}

TEST_F(ProfilesServiceTest, InvalidDocumentsListEveryIssue) {
  auto saved = save(R"({"schema": "live-profile/v1", "name": "x", "rules": [{"rule_id": "a", "enabled": false}]})");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().code, "LIVE_PROFILE_INVALID");
  EXPECT_EQ(saved.error().i18n_key, "errors:LIVE_PROFILE_INVALID");
  ASSERT_EQ(saved.error().fields.size(), 1U);
  EXPECT_EQ(saved.error().fields[0], (platform::FieldError{"/rules/0/name", "required", R"({"property":"name"})"}));
  EXPECT_TRUE(run(profiles_->list())->empty());
  EXPECT_TRUE(sink_.take().empty());
}

TEST_F(ProfilesServiceTest, DeleteRemovesOrTombstonesAndClearsTheActiveChoice) {
  stored("local", 10, 0);
  stored("cloud", 11, 3);
  ASSERT_TRUE(run(repo_->write_setting(kActiveKey, "cloud")).has_value());

  ASSERT_TRUE(run(profiles_->remove("local")).has_value());
  EXPECT_FALSE(row("local").has_value());
  EXPECT_EQ(setting(kActiveKey), json::Value("cloud"));

  ASSERT_TRUE(run(profiles_->remove("cloud")).has_value());
  const auto tombstone = row("cloud");
  ASSERT_TRUE(tombstone.has_value());
  EXPECT_TRUE(tombstone->dirty && tombstone->deleted);
  EXPECT_EQ(tombstone->server_version, 3);
  EXPECT_EQ(setting(kActiveKey), json::Value(nullptr));

  for (const std::string id : {"cloud", "unknown"}) {
    EXPECT_EQ(code(run(profiles_->load(id)).error()), "LIVE_PROFILE_NOT_FOUND " + id);
    EXPECT_EQ(code(run(profiles_->remove(id)).error()), "LIVE_PROFILE_NOT_FOUND " + id);
    EXPECT_EQ(code(run(profiles_->duplicate(id)).error()), "LIVE_PROFILE_NOT_FOUND " + id);
    EXPECT_EQ(code(save(profile_text("x"), id).error()), "LIVE_PROFILE_NOT_FOUND " + id);
  }
  EXPECT_TRUE(run(profiles_->list())->empty());
}

TEST_F(ProfilesServiceTest, DuplicateIsANewProfileWithoutGames) {
  struct Case {
    std::string name;
    std::string copy;
  };
  const std::string long_name = "ñ" + std::string(99, 'x');
  int n = 0;
  for (const Case& c : {Case{"  Mi perfil  ", "Mi perfil (copia)"}, Case{long_name, "ñ" + std::string(71, 'x') + " (copia)"}}) {
    const std::string id = "orig" + std::to_string(n);
    ProfileRow original{id, json_of(profile_text("n", R"(["g)" + std::to_string(n++) + R"(", "h"])")), 2, 2, 5, false, false};
    original.doc["name"] = c.name;
    ASSERT_TRUE(run(repo_->upsert_row(original)).has_value());
    auto copy = run(profiles_->duplicate(id));
    ASSERT_TRUE(copy.has_value()) << code(copy.error());
    EXPECT_EQ(copy->summary.name, c.copy);
    EXPECT_TRUE(copy->summary.games.empty());
    EXPECT_EQ(copy->summary.profile_version, 0);
    EXPECT_EQ(copy->summary.server_version, 0);
    EXPECT_TRUE(copy->summary.dirty);
    EXPECT_NE(copy->summary.profile_id, id);
    EXPECT_EQ(copy->profile["profile_id"], copy->summary.profile_id);
  }
}

TEST_F(ProfilesServiceTest, EveryChangeEmitsOneListEventAndAsksForOneSync) {
  stored("kept", 10, 3);
  sink_.take();
  const auto changes = [&] { return std::make_pair(sink_.take(), syncs_.exchange(0)); };
  const std::vector<std::string> list_event = {"live_profiles://changed list"};

  auto saved = save(profile_text("nuevo"));
  ASSERT_TRUE(saved.has_value());
  auto [after_save, syncs_save] = changes();
  // The first change also publishes the active status once (nothing was published before).
  EXPECT_EQ(after_save, (std::vector<std::string>{"live_profiles://changed active", "live_profiles://changed list"}));
  EXPECT_EQ(syncs_save, 1);

  ASSERT_TRUE(run(profiles_->duplicate(saved->summary.profile_id)).has_value());
  EXPECT_EQ(changes(), std::make_pair(list_event, 1));
  ASSERT_TRUE(run(profiles_->remove("kept")).has_value());
  EXPECT_EQ(changes(), std::make_pair(list_event, 1));
  EXPECT_FALSE(run(profiles_->remove("kept")).has_value());
  EXPECT_EQ(changes(), std::make_pair(std::vector<std::string>{}, 0));
}

TEST_F(ProfilesServiceTest, ListAndDetailJson) {
  ProfileRow row{"p", json_of(R"({"name": 5, "games": ["a", 1, "b"], "rules": [1, 2, 3], "input": {"enabled": true}})"),
                 2, 3, 77, true, false};
  ASSERT_TRUE(run(repo_->upsert_row(row)).has_value());
  auto listed = run(profiles_->list());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(json::to_text(json::write(listed->front())),
            R"({"profile_id":"p","name":"","games":["a","b"],"profile_version":2,"server_version":3,"dirty":true,)"
            R"("updated_at_ms":77,"rules":3,"input_enabled":true})");
  auto detail = run(profiles_->load("p"));
  ASSERT_TRUE(detail.has_value());
  const auto text = json::to_text(detail_json(*detail));
  EXPECT_TRUE(text.starts_with(R"({"profile":{"games":["a",1,"b"],)")) << text;
  EXPECT_NE(text.find(R"(},"profile_id":"p","name":"")"), std::string::npos) << text;
}

}  // namespace
}  // namespace profiles_service_test
}  // namespace qv::app::live_profiles
