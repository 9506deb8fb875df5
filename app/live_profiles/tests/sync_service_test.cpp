// Tests of the profile sync against the fake cloud: push, conflicts, tombstones, pull, removal,
// failures, serial runs and the owner switch.
#include "live_profiles/services/sync_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "cloud_fixture.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::live_profiles {
namespace sync_service_test {
namespace {

using testing::json_of;
using testing::profile_text;

class ProfileSyncTest : public testing::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    switch_.set_agent_flag(true);
  }
  // "id v<profile_version>/<server_version> [dirty] [deleted]" for every local row, newest first.
  std::vector<std::string> local_rows() {
    std::vector<std::string> out;
    const auto rows = run(repo_->list_rows(true));
    EXPECT_TRUE(rows.has_value());
    for (const ProfileRow& r : rows.value_or(std::vector<ProfileRow>{})) {
      out.push_back(r.profile_id + " v" + std::to_string(r.profile_version) + "/" + std::to_string(r.server_version) +
                    (r.dirty ? " dirty" : "") + (r.deleted ? " deleted" : ""));
    }
    return out;
  }
  static std::string brief(const ProfileSyncStatus& s) {
    return json::write(s.mode).get<std::string>() + " error=" + s.last_error.value_or("-") +
           " pending=" + std::to_string(s.pending);
  }
};

TEST_F(ProfileSyncTest, WithoutASessionNothingIsSent) {
  stored("new", 10, 0);
  const auto status = sync();
  EXPECT_EQ(brief(status), "offline error=- pending=1");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(sink_.take(), std::vector<std::string>{"live_profiles://sync"});
}

TEST_F(ProfileSyncTest, ANewProfileGoesUpAtVersionZeroAndComesBackClean) {
  sign_in("u-1");
  stored("new", 10, 0);
  const auto status = sync();
  EXPECT_EQ(brief(status), "cloud error=- pending=0");
  EXPECT_TRUE(status.last_sync_ms.has_value());
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /v1/live-profiles/new", "GET /v1/live-profiles"}));
  EXPECT_EQ(json::Value::parse(fake_.requests()[0].body)["expected_version"], 0);
  EXPECT_EQ(local_rows(), std::vector<std::string>{"new v1/1"});
  EXPECT_EQ(row("new")->doc["profile_version"], 1);
  EXPECT_TRUE(switch_.on());

  // Nothing changed: one request.
  sync();
  EXPECT_EQ(sent(), std::vector<std::string>{"GET /v1/live-profiles"});
}

TEST_F(ProfileSyncTest, ARejectedEditBecomesALocalCopyUploadedInTheSameRun) {
  sign_in("u-1");
  store_.set("p", 2, json_of(profile_text("Nube")));
  ProfileRow edit{"p", json_of(profile_text("Mi edición", R"(["g1"])")), 1, 1, 10, true, false};
  ASSERT_TRUE(run(repo_->upsert_row(edit)).has_value());

  const auto status = sync();
  EXPECT_EQ(brief(status), "cloud error=- pending=0");
  ASSERT_EQ(status.conflicts.size(), 1U);
  const SyncConflict& conflict = status.conflicts[0];
  EXPECT_EQ(conflict.profile_id, "p");
  EXPECT_EQ(conflict.copy_name, "Mi edición (esta PC)");
  const auto cloud_row = row("p");
  EXPECT_EQ(cloud_row->doc["name"], "Nube");
  EXPECT_FALSE(cloud_row->dirty);
  EXPECT_EQ(cloud_row->server_version, 2);
  const auto copy = row(conflict.copy_id);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->doc["name"], "Mi edición (esta PC)");
  EXPECT_TRUE(copy->doc["games"].empty());
  EXPECT_FALSE(copy->dirty);
  EXPECT_EQ(copy->server_version, 1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /v1/live-profiles/p", "GET /v1/live-profiles/p",
                                              "PUT /v1/live-profiles/" + conflict.copy_id, "GET /v1/live-profiles"}));
}

TEST_F(ProfileSyncTest, TombstonesAreDeletedInTheCloudAndThenLocally) {
  sign_in("u-1");
  struct Case {
    std::optional<std::int64_t> cloud_version;  // none: the cloud no longer has it (404)
    std::vector<std::string> rows_after;
  };
  // After a 409 the profile still exists in the cloud, so the pull brings it back.
  for (const Case& c : {Case{5, {}}, Case{std::nullopt, {}}, Case{6, {"t v6/6"}}}) {
    if (c.cloud_version) store_.set("t", *c.cloud_version, json_of(profile_text("t")));
    stored("t", 10, 5, "[]", true);
    sync();
    EXPECT_EQ(sent().front(), "DELETE /v1/live-profiles/t?expected_version=5");
    EXPECT_EQ(local_rows(), c.rows_after) << c.cloud_version.value_or(0);
    ASSERT_TRUE(run(repo_->delete_row("t")).has_value());
  }
  fake_.on("GET", "/v1/live-profiles").reply(200, R"({"items": []})");
  ProfileRow tombstone{"never-sent", json_of("{}"), 0, 0, 10, true, true};
  ASSERT_TRUE(run(repo_->upsert_row(tombstone)).has_value());
  sync();
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /v1/live-profiles"}));
  EXPECT_TRUE(local_rows().empty());
}

TEST_F(ProfileSyncTest, PullAndRemovalRules) {
  sign_in("u-1");
  store_.set("same", 4, json_of(profile_text("nube")));
  store_.set("older", 4, json_of(profile_text("nube")));
  store_.set("mine", 4, json_of(profile_text("nube")));
  store_.set("fresh", 1, json_of(profile_text("nube")));
  stored("same", 10, 4);
  stored("older", 11, 3);
  stored("gone", 12, 2);
  stored("local", 13, 0);
  ProfileRow dirty{"mine", json_of(profile_text("local")), 4, 4, 14, true, false};
  ASSERT_TRUE(run(repo_->upsert_row(dirty)).has_value());
  fake_.on("PUT", "/v1/live-profiles/mine").reply(400, R"({"error": {"code": "COMMON_VALIDATION_FAILED"}})");
  fake_.on("PUT", "/v1/live-profiles/local").reply(400, R"({"error": {"code": "COMMON_VALIDATION_FAILED"}})");

  const auto status = sync();
  EXPECT_EQ(brief(status), "cloud error=COMMON_VALIDATION_FAILED pending=2");
  const auto requests = sent();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /v1/live-profiles/older"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /v1/live-profiles/fresh"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /v1/live-profiles/same"), 0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /v1/live-profiles/mine"), 0);
  EXPECT_FALSE(row("gone").has_value());
  EXPECT_TRUE(row("local").has_value());
  EXPECT_EQ(row("mine")->doc["name"], "local");
  EXPECT_EQ(row("older")->server_version, 4);
  EXPECT_EQ(row("fresh")->server_version, 1);
}

TEST_F(ProfileSyncTest, AListWithUnreadableElementsRemovesNothing) {
  sign_in("u-1");
  stored("clean", 10, 2);
  fake_.on("GET", "/v1/live-profiles").reply(200, R"({"items": [{"profile_id": "x", "profile_version": "1"}]})");
  EXPECT_EQ(brief(sync()), "cloud error=- pending=0");
  EXPECT_TRUE(row("clean").has_value());
  fake_.on("GET", "/v1/live-profiles").reply(200, R"({"data": []})");
  EXPECT_EQ(brief(sync()), "offline error=NETWORK pending=0");
  EXPECT_TRUE(row("clean").has_value());
}

TEST_F(ProfileSyncTest, AnUnreachableCloudStopsTheRunAtOnce) {
  sign_in("u-1");
  stored("a", 30, 0);
  stored("b", 20, 0);
  stored("c", 10, 0);
  fake_.on("PUT", "/v1/live-profiles/*").reply(503);
  EXPECT_EQ(brief(sync()), "offline error=NETWORK pending=3");
  EXPECT_EQ(sent(), std::vector<std::string>{"PUT /v1/live-profiles/a"});
}

TEST_F(ProfileSyncTest, ADisabledFeatureKeepsProfilesLocalAndTurnsLiveActionsOff) {
  sign_in("u-1");
  fake_.on("GET", "/v1/live-profiles").reply(403, R"({"error": {"code": "COMMON_FEATURE_DISABLED"}})").times(1);
  EXPECT_EQ(brief(sync()), "local_only error=- pending=0");
  EXPECT_FALSE(switch_.on());
  store_.install(fake_);
  EXPECT_EQ(brief(sync()), "cloud error=- pending=0");
  EXPECT_TRUE(switch_.on());
  // A good run does not overrule the agent state's flag.
  switch_.set_agent_flag(false);
  sync();
  EXPECT_FALSE(switch_.on());
}

TEST_F(ProfileSyncTest, RunsRequestedTogetherRunOneAfterTheOther) {
  sign_in("u-1");
  stored("new", 10, 0);
  using namespace boost::asio::experimental::awaitable_operators;
  auto [first, second] = run([this]() -> boost::asio::awaitable<std::tuple<ProfileSyncStatus, ProfileSyncStatus>> {
    auto both = co_await (sync_->sync() && sync_->sync());
    co_return both;
  }());
  EXPECT_EQ(brief(first), "cloud error=- pending=0");
  EXPECT_EQ(brief(second), "cloud error=- pending=0");
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /v1/live-profiles/new", "GET /v1/live-profiles",
                                              "GET /v1/live-profiles"}));
}

TEST_F(ProfileSyncTest, AnotherUsersFirstRunWipesTheCopyAndSaysSo) {
  sign_in("u-1");
  store_.set("hers", 1, json_of(profile_text("suyo")));
  sync();
  stored("pending", 50, 0);
  ASSERT_TRUE(run(repo_->write_setting(kActiveKey, "hers")).has_value());
  sink_.take();

  sign_in("u-2");
  fake_.on("GET", "/v1/live-profiles").reply(200, R"({"items": []})");
  sync();
  EXPECT_TRUE(local_rows().empty());
  EXPECT_FALSE(setting(kActiveKey).has_value());
  const auto events = sink_.take();
  EXPECT_NE(std::find(events.begin(), events.end(), "live_profiles://changed list"), events.end());
  EXPECT_EQ(store_.size(), 1U);  // nothing of the first user's went up into the second's account
}

TEST_F(ProfileSyncTest, AFailedOwnerClaimSendsNothing) {
  sign_in("u-1");
  stored("new", 10, 0);
  execute("CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(brief(sync()), "offline error=COMMON_INTERNAL pending=1");
  EXPECT_TRUE(sent().empty());
}

TEST_F(ProfileSyncTest, AnEditSavedDuringTheRunWaitsForTheNextRun) {
  sign_in("u-1");
  stored("p", 10, 0);
  const auto path = database_->path();
  fake_.on("PUT", "/v1/live-profiles/p").reply_with([path](const qv::testing::RecordedRequest&) {
    // The streamer saves again while the upload is on its way.
    auto c = db::Connection::open(path, db::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(c.has_value());
    EXPECT_TRUE(c->execute("UPDATE live_profiles SET doc_json = '{\"name\":\"v2\"}', updated_at_ms = 99 "
                           "WHERE profile_id = 'p'")
                    .has_value());
    return qv::testing::ComputedReply{200, R"({"profile": {"name": "v1", "profile_version": 1}})"};
  });
  fake_.on("GET", "/v1/live-profiles").reply(200, R"({"items": []})");
  sync();
  const auto kept = row("p");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->doc["name"], "v2");
  EXPECT_TRUE(kept->dirty);
}

}  // namespace
}  // namespace sync_service_test
}  // namespace qv::app::live_profiles
