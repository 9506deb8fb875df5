// tests/config_sync_test.cpp - configuration downloads against the fake cloud, stored in a real
// SQLite file: conditional requests, 304s, missing ETags, versions the table refuses, stale copies.
#include "control/services/config_sync.hpp"

#include <gtest/gtest.h>

#include "control/repositories/configs_repo.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"
#include "fixed_token.hpp"

namespace qv::app::control {
namespace config_sync_test {
namespace {

// The same id is spelled out in kPath, and the fake cloud answers by path, so the two constants
// must change together.
const text::Uuid kGame = *text::Uuid::parse_canonical("0190a8b2-0000-7000-8000-00000000000a");
const std::string kPath = "/v1/agent/games/0190a8b2-0000-7000-8000-00000000000a/config";

// Each test gets its own folder, database file and fake cloud. The test and the sync share one
// cache, clock and broadcast, so a test can prepare or inspect state without going through a
// download.
class ConfigSyncTest : public ::testing::Test {
 protected:
  // A failed open ends the set-up before the sync is built. GoogleTest then skips the test body,
  // which would otherwise use an empty optional.
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value());
    database_.emplace(std::move(*opened));
    sync_.emplace(ConfigSyncParts{*database_, cache_,
                                  std::make_shared<control_channel::ControlApi>(cloud_.base_url(), "0.1.44153"),
                                  std::make_shared<testing::FixedToken>(), &clock_, updates_});
  }
  // Blocks the test thread until the sync has finished, so its effects can be checked on the next
  // line. Without a hint the sync has no announced version to compare with the cached one.
  std::expected<CachedConfig, std::string> sync(std::optional<std::uint32_t> hint = std::nullopt) {
    return async::block_on(runtime_, sync_->sync_game(kGame, hint));
  }
  // One entry for each request, in order of arrival, so the length of the list also shows how many
  // requests were made. nullopt means the header was absent, which is different from a header with
  // empty text.
  std::vector<std::optional<std::string>> if_none_match() const {
    std::vector<std::optional<std::string>> seen;
    for (const auto& request : cloud_.requests()) seen.push_back(request.header("If-None-Match"));
    return seen;
  }
  // Counts from the start of the test, so a caller compares the number before and after a step.
  std::size_t downloaded_logs() { return logs_.sink().events_with_key("control.config.downloaded").size(); }

  // Declared first and so destroyed last, which keeps the capture open while the other members
  // come up and shut down.
  log::ScopedCapture logs_;
  ::qv::testing::TempFolder folder_{"qv-config-sync-"};
  ::qv::testing::FakeCloud cloud_;
  // The database is opened on this runtime, so the runtime is declared before it and outlives it.
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  // This wall time in milliseconds is 2026-01-01T00:00:00.000Z, the text the tests expect as the
  // fetch time.
  async::VirtualClock clock_{1'767'225'600'000, 0};
  std::optional<db::Database> database_;
  std::shared_ptr<ConfigCache> cache_ = std::make_shared<ConfigCache>();
  async::BroadcastSender<ConfigUpdated> updates_ = async::broadcast<ConfigUpdated>(64);
  // Subscribed while the fixture is constructed, before SetUp builds the sync, so no announcement
  // can come too early to be seen.
  async::BroadcastReceiver<ConfigUpdated> updated_ = updates_.subscribe();
  // Declared last so that it is destroyed first: it holds a pointer to clock_ and works on the
  // database and cache above.
  std::optional<ConfigSync> sync_;
};

TEST_F(ConfigSyncTest, AFreshCopyIsStoredCachedAndAnnouncedAndItsETagGoesWithTheNextRequest) {
  // Replies are used up in order: the first request gets the 200 with its ETag, the second the
  // 304. A sync that sends no request leaves the queue as it is.
  cloud_.on("GET", kPath).reply(200, R"({"config_version":3,"is_default":true,"config":{"a":1}})").header("ETag", "\"v3\"")
      .reply(304);
  auto first = sync();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->config_version, 3U);
  EXPECT_TRUE(first->is_default);
  EXPECT_EQ(first->etag, "\"v3\"");
  EXPECT_EQ(first->fetched_at, "2026-01-01T00:00:00.000Z");
  // try_recv does not wait, so this also requires the announcement to be out by the time the sync
  // returns.
  auto announced = updated_.try_recv();
  ASSERT_TRUE(announced.has_value());
  EXPECT_EQ(std::get<ConfigUpdated>(*announced).config_version, 3U);

  EXPECT_TRUE(sync(3).has_value());  // the hint equals the cached version: no request
  // Five seconds pass so that a renewed fetch time would read 00:00:05.000Z. The 304 must leave
  // the original time in place.
  clock_.advance(5'000);
  // Hint 4 differs from the cached version 3, so this sync does ask the cloud.
  auto not_modified = sync(4);
  ASSERT_TRUE(not_modified.has_value());
  EXPECT_EQ(not_modified->fetched_at, "2026-01-01T00:00:00.000Z");
  // Three syncs made two requests. The ETag goes back byte for byte, with its quotation marks.
  EXPECT_EQ(if_none_match(), (std::vector<std::optional<std::string>>{std::nullopt, "\"v3\""}));

  // The outer value says that the read worked, the inner one that a row exists.
  auto stored = async::block_on(runtime_, configs_repo::load(*database_, kGame));
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  // The stored document is the whole answer body, not just its "config" member.
  EXPECT_EQ((*stored)->document, json::Value::parse(R"({"config_version":3,"is_default":true,"config":{"a":1}})"));
}

TEST_F(ConfigSyncTest, AnswersWithoutAnETagStoreEmptyTextAndItIsSentBack) {
  cloud_.on("GET", kPath).reply(200, R"({"config_version":1})").reply(200, R"({"config_version":2})");
  ASSERT_TRUE(sync().has_value());
  EXPECT_EQ(cache_->get(kGame)->etag, "");
  ASSERT_TRUE(sync().has_value());
  // The empty ETag is still sent as a header, so the second entry is empty text and not nullopt.
  EXPECT_EQ(if_none_match(), (std::vector<std::optional<std::string>>{std::nullopt, ""}));
}

// With neither a cached nor a stored copy, "not modified" leaves nothing to return, so the sync
// must report an error.
TEST_F(ConfigSyncTest, A304WithoutACopyFails) {
  cloud_.on("GET", kPath).reply(304);
  auto answer = sync();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "304 sin copia");
}

TEST_F(ConfigSyncTest, VersionsTheTableRefusesKeepTheCachedCopy) {
  // The four bodies have a version that is missing, zero, negative or fractional.
  for (const std::string body : {R"({"config":{}})", R"({"config_version":0})", R"({"config_version":-3})",
                                 R"({"config_version":2.5})"}) {
    // Each round queues two replies and uses both, so nothing is left over for the next round.
    cloud_.on("GET", kPath).reply(200, R"({"config_version":5})").reply(200, body);
    // Drops the copy of the previous round, so the version 5 checked below comes from this round's
    // first answer.
    cache_->clear();
    ASSERT_TRUE(sync().has_value());
    // Taken after the good download, so the comparison below concerns the refused answer alone.
    const std::size_t logged = downloaded_logs();
    auto refused = sync();
    // A refused version is an error even though a copy is cached, unlike a failed download, which
    // answers with the stale copy.
    EXPECT_FALSE(refused.has_value()) << body;
    EXPECT_EQ(cache_->get(kGame)->config_version, 5U) << body;
    EXPECT_EQ(downloaded_logs(), logged) << body;
  }
}

// An answer older than the copy held (a lagging replica, two syncs out of order) leaves the stored
// row, which the next start restores from, and is not announced; whether the cache still holds the
// newer copy or was emptied since.
TEST_F(ConfigSyncTest, AnOlderCopyIsNeitherStoredNorAnnounced) {
  for (const bool cache_cleared : {false, true}) {
    SCOPED_TRACE(cache_cleared ? "cache cleared" : "cache kept");
    cloud_.on("GET", kPath).reply(200, R"({"config_version":5,"config":{"new":true}})")
        .reply(200, R"({"config_version":3,"config":{"old":true}})");
    ASSERT_TRUE(sync().has_value());
    // Takes the announcement of version 5 out of the queue. Otherwise the later check for silence
    // would find it.
    ASSERT_TRUE(updated_.try_recv().has_value());
    // With the cache empty, the stored row is what still shows that version 3 is older.
    if (cache_cleared) cache_->clear();
    // The older answer is not an error: the caller gets the newer copy, version 5 instead of 3.
    auto answer = sync();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->config_version, 5U);
    EXPECT_FALSE(updated_.try_recv().has_value()) << "the refused copy was announced";
    // In the cleared round this also shows that the sync put the newer copy back into the cache.
    EXPECT_EQ(cache_->get(kGame)->config_version, 5U);
    auto stored = async::block_on(runtime_, configs_repo::load(*database_, kGame));
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ((*stored)->config_version, 5U) << "the older copy replaced the stored row";
    // Emptying the cache and restoring imitates a new start, where the table is the source of the
    // copies.
    cache_->clear();
    async::block_on(runtime_, sync_->restore());
    EXPECT_EQ(cache_->get(kGame)->config_version, 5U) << "a restart brings the older copy back";
    // Removes the row so that the next round's version 5 meets an empty table and is announced as
    // new.
    ASSERT_TRUE(async::block_on(runtime_, database_->write([](db::Connection& c) {
                  return c.execute("DELETE FROM game_configs");
                })).has_value());
    cache_->clear();
  }
}

TEST_F(ConfigSyncTest, AFailedDownloadAnswersTheCachedCopyMarkedStale) {
  cloud_.on("GET", kPath).reply(200, R"({"config_version":2})").reply(503);
  ASSERT_TRUE(sync().has_value());
  auto answer = sync();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->stale);
  EXPECT_EQ(answer->config_version, 2U);
  // The caller receives a value, so the log entry is what records the failure.
  EXPECT_EQ(logs_.sink().events_with_key("control.config.download_failed").size(), 1U);
}

TEST_F(ConfigSyncTest, RestoreLoadsStoredRowsAndAnUnparsableDocumentAsNull) {
  // Writes the row directly, because a document that is not valid JSON could not be set up through
  // a parsed download.
  auto job = [](db::Connection& c) {
    return c.execute(
        "INSERT INTO game_configs (game_id, config_version, etag, is_default, config_json, fetched_at) VALUES "
        "('0190a8b2-0000-7000-8000-00000000000a', 7, 'e', 0, '{broken', 't')");
  };
  ASSERT_TRUE(async::block_on(runtime_, database_->write(std::move(job))).has_value());
  async::block_on(runtime_, sync_->restore());
  auto restored = cache_->get(kGame);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->config_version, 7U);
  // The broken text becomes null and the row is still restored, so its version 7 stays in the
  // version list below.
  EXPECT_TRUE(restored->document.is_null());
  EXPECT_EQ(cache_->versions(), (control_channel::ConfigVersions{{kGame, 7}}));
}

TEST(ConfigCache, AnOlderCopyNeverReplacesANewerOne) {
  ConfigCache cache;
  EXPECT_TRUE(cache.insert(CachedConfig{"", "", nullptr, kGame, 4, false, false}));
  EXPECT_FALSE(cache.insert(CachedConfig{"", "", nullptr, kGame, 3, false, false}));
  // An equal version does replace the copy: the rule refuses 3 after 4, but accepts 4 after 4.
  EXPECT_TRUE(cache.insert(CachedConfig{"new", "", nullptr, kGame, 4, false, false}));
  EXPECT_EQ(cache.get(kGame)->etag, "new");
}

}  // namespace
}  // namespace config_sync_test
}  // namespace qv::app::control
