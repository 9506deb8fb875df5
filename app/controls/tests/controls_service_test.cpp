// tests/controls_service_test.cpp - the controls commands, store, refresh, load and clear on a
// real database, the fake cloud and virtual time.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "controls/commands/controls_commands.hpp"
#include "controls_fixture.hpp"

namespace qv::app::controls {
namespace controls_service_test {
namespace {

using namespace testing;
using auth::testing::cloud_error_body;

class ControlsTest : public ControlsFixture {};

TEST_F(ControlsTest, GameIdsAndValuesAreCheckedBeforeAnyRequest) {
  // The first four spell the id of kGame in other forms, so the spelling alone is at fault; the
  // last is empty.
  for (const std::string id : {"0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B", "{0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b}",
                               "0190a1b2c3d47e5f8a9b0c1d2e3f4a5b", "urn:uuid:0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", ""}) {
    // The save gets an empty object, which is valid, so its error can come from the id alone.
    for (CommandResult outcome : {run(controls_open(OpenArgs{id}, *service_)),
                                  run(controls_save(SaveArgs{id, json::Value::object()}, *service_))}) {
      ASSERT_FALSE(outcome.has_value()) << id;
      EXPECT_EQ(outcome.error(), platform::CommandError::from_code("COMMON_VALIDATION_FAILED")) << id;
    }
  }

  json::Value hundred = json::Value::object();
  // The keys k0 to k99 make exactly 100, the largest count that passes.
  for (int i = 0; i < 100; ++i) hundred[std::string("k").append(std::to_string(i))] = i;
  json::Value over = hundred;
  over["k100"] = 1;
  over["Bad"] = 1;  // sorts first, yet the count is reported
  struct Case {
    std::string name;
    json::Value values;
    std::string field;  // empty: the values pass
    std::string rule;
    std::string param;
  };
  const std::string pattern = "^[a-z][a-z0-9_]{0,47}$";
  // The 49-byte key is one over the limit. In the last case "b-" is reported and not "zz-",
  // although "zz-" is written first, because the keys are visited in byte order.
  const std::vector<Case> cases = {
      {"array", json::Value::array(), "values", "object", ""},
      {"101 keys", over, "values", "max", "100"},
      {"49 bytes", {{std::string(49, 'a'), 1}}, std::string(49, 'a'), "key", pattern},
      {"empty key", {{"", 1}}, "", "key", pattern},
      {"upper case", {{"A", 1}}, "A", "key", pattern},
      {"digit first", {{"1a", 1}, {"ok", 2}}, "1a", "key", pattern},
      {"dash", {{"a-b", 1}}, "a-b", "key", pattern},
      {"first bad key in byte order", {{"zz-", 1}, {"b-", 2}}, "b-", "key", pattern},
  };
  for (const Case& c : cases) {
    CommandResult outcome = run(service_->save(std::string(kGame), c.values));
    ASSERT_FALSE(outcome.has_value()) << c.name;
    // An ASSERT, because fields[0] is read below and must exist.
    ASSERT_EQ(outcome.error().fields.size(), 1u) << c.name;
    EXPECT_EQ(outcome.error().code, "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(outcome.error().fields[0], (platform::FieldError{c.field, c.rule, c.param})) << c.name;
  }
  // None of the refused calls above may have reached the cloud.
  EXPECT_TRUE(sent().empty());

  cloud_.on("PUT", controls_path(kGame) + "/values").reply(200, answer(kGame, "v2"));
  // The accepted extremes: no keys at all, 100 keys, and a key of 48 bytes.
  for (const json::Value& values : {json::Value::object(), hundred, json::Value{{"a", 1}, {std::string(48, 'z'), 2}}}) {
    CommandResult outcome = run(service_->save(std::string(kGame), values));
    ASSERT_TRUE(outcome.has_value()) << values.dump();
    // The request body wraps the values under a single "values" key and sends them unchanged.
    EXPECT_EQ(json::Value::parse(cloud_.requests().back().body), (json::Value{{"values", values}}));
  }
}

TEST_F(ControlsTest, OpeningStoresTheDocumentInTheTableAndTheCache) {
  cloud_.on("GET", controls_path(kGame))
      .reply(200, R"({"game_id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","settings":{"b":1,"a":2},"settings_version":"v1",)"
                  R"("unknown":"dropped"})");
  CommandResult opened = run(controls_open(OpenArgs{std::string(kGame)}, *service_));
  ASSERT_TRUE(opened.has_value());
  // This one text is expected both as the command's answer and as the stored row: absent members
  // are filled in, "unknown" is dropped, and "a" comes before "b".
  const std::string document =
      R"({"game_id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","definition_version":null,"controls":null,"i18n":null,)"
      R"("base_lang":null,"values":{},"settings":{"a":2,"b":1},"settings_version":"v1","updated_at":null,)"
      R"("overridden_gift_ids":[]})";
  EXPECT_EQ(json::to_text(*opened), document);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].game_id, kGame);
  EXPECT_EQ(stored[0].settings_version, "v1");
  EXPECT_EQ(stored[0].response_json, document);
  // An exact time can be expected because the stamp comes from the fixture's virtual clock.
  EXPECT_EQ(stored[0].fetched_at, "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(cached_version(kGame), "v1");
  EXPECT_EQ(announced(), std::vector<std::string>{std::string(kGame)});

  // The cache is not read: the next open asks the cloud again.
  cloud_.on("GET", controls_path(kGame)).reply(503, cloud_error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  CommandResult down = run(service_->open(std::string(kGame)));
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error().code, "COMMON_UPSTREAM_UNAVAILABLE");
  // The failed open leaves the earlier copy in place.
  EXPECT_EQ(cached_version(kGame), "v1");
}

TEST_F(ControlsTest, AnswersThatAreNoDocumentOfTheGameAreRefused) {
  struct Case {
    std::string name;
    unsigned status;
    std::string body;
    bool logged;
  };
  // An answer without a body fails the command but is not logged as an invalid response; the three
  // that have a body are.
  const std::vector<Case> cases = {
      {"no body", 204, "", false},
      {"no game_id", 200, R"({"settings":{}})", true},
      {"bad settings", 200, R"({"game_id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","settings":[]})", true},
      {"another game", 200, answer(kOtherGame, "v9"), true},
  };
  for (const Case& c : cases) {
    cloud_.on("GET", controls_path(kGame)).reply(c.status, c.body);
    // The log count grows through the whole test, so each case compares the difference.
    const std::size_t before = log_.count("controls.response_invalid");
    CommandResult outcome = run(service_->open(std::string(kGame)));
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), platform::CommandError::from_code("COMMON_INTERNAL")) << c.name;
    EXPECT_EQ(log_.count("controls.response_invalid") - before, c.logged ? 1u : 0u) << c.name;
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(service_->settings(uuid(kGame)).has_value());
  // The last case names the other game, so its document must be missing under that id as well as
  // under the requested one.
  EXPECT_FALSE(service_->settings(uuid(kOtherGame)).has_value());
  EXPECT_TRUE(announced().empty());

  // An upper-case id in the document still names the game.
  std::string upper = answer("0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B", "v3");
  cloud_.on("GET", controls_path(kGame)).reply(200, upper);
  ASSERT_TRUE(run(service_->open(std::string(kGame))).has_value());
  // The copy is found under the lower-case id, so the id in the document is compared and stored as
  // a parsed UUID and not as text.
  EXPECT_EQ(cached_version(kGame), "v3");
}

TEST_F(ControlsTest, AStoppedWriterDoesNotFailTheCommand) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1", 4));
  // Closing the database makes the row's write fail, while the cloud still answers.
  database_->close();
  CommandResult opened = run(service_->open(std::string(kGame)));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ((*opened)["settings"], (json::OrderedValue{{"speed", 4}}));
  // The cache must hold the new settings although no row was written, and the announcement below
  // must still go out.
  const auto settings = service_->settings(uuid(kGame));
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->settings, (json::Value{{"speed", 4}}));
  EXPECT_EQ(announced(), std::vector<std::string>{std::string(kGame)});
  const auto failed = log_.sink().events_with_key("controls.store_failed");
  ASSERT_EQ(failed.size(), 1u);
  // The text comes from the database layer and is compared word for word, so rewording it there
  // fails this test.
  EXPECT_EQ(failed[0].text("error"), "el hilo escritor terminó");
  EXPECT_EQ(failed[0].text("game_id"), kGame);
}

TEST_F(ControlsTest, AStaleOrMissingCopyIsRefreshedOnce) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  service_->refresh_if_stale(uuid(kGame));  // missing
  EXPECT_EQ(run_spawned(), 1u);
  EXPECT_EQ(cached_version(kGame), "v1");

  service_->refresh_if_stale(uuid(kGame));  // just stored
  clock_.advance(299'999);
  service_->refresh_if_stale(uuid(kGame));
  // Covers both calls above, at ages 0 and 299999 ms; neither may start a task.
  EXPECT_EQ(run_spawned(), 0u);
  // The age is now exactly 300000 ms and counts as stale, so the limit itself is already outside
  // the fresh range.
  clock_.advance(1);
  service_->refresh_if_stale(uuid(kGame));
  EXPECT_EQ(run_spawned(), 1u);
  // One request for the missing copy and one for the stale copy.
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(ControlsTest, TwoRefreshesOfOneGameSendOneRequest) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1")).delay_ms(200);
  auto first = std::async(std::launch::async, [this] { run(service_->refresh(uuid(kGame))); });
  // Once the request has arrived, the first refresh has entered the game in the in-flight set.
  // Without this wait the second refresh could run first and the test would prove nothing.
  ASSERT_TRUE(cloud_.wait_for_requests(1));
  run(service_->refresh(uuid(kGame)));  // returns at once: the running one will store
  // Nothing is cached while the first refresh runs, so the in-flight entry is what holds this call
  // back.
  service_->refresh_if_stale(uuid(kGame));
  // Waits for the first refresh to end; the checks below need its stored result.
  first.get();
  EXPECT_EQ(run_spawned(), 0u);
  EXPECT_EQ(cloud_.requests().size(), 1u);
  EXPECT_EQ(cached_version(kGame), "v1");
}

TEST_F(ControlsTest, AFailingCloudIsAskedAgainOnlyAfterTheRetryDelay) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  run(service_->refresh(uuid(kGame)));
  // Makes the copy stale, so from here on the retry delay alone decides whether a poll starts a
  // refresh.
  clock_.advance(300'000);
  cloud_.on("GET", controls_path(kGame)).reply(503, cloud_error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  // Discards the request of the first refresh, so the count below covers the seven failing ones.
  sent();

  // A game polling with wait 0 calls at every poll; each gap doubles up to 30 s.
  std::vector<std::int64_t> gaps;
  std::int64_t since = 0;
  // Each round is one poll, 100 virtual ms apart. The first starts at once, giving gap 0; its
  // failure sets a wait of 1000 ms, so the next nine polls start nothing and the tenth gives gap
  // 1000. The fixture's jitter of 1.0 keeps the gaps exact.
  while (gaps.size() < 7) {
    service_->refresh_if_stale(uuid(kGame));
    if (run_spawned() == 1) {
      gaps.push_back(since);
      since = 0;
    }
    clock_.advance(100);
    since += 100;
  }
  EXPECT_EQ(gaps, (std::vector<std::int64_t>{0, 1000, 2000, 4000, 8000, 16000, 30000}));
  // Polls inside a wait must send nothing, so the requests equal the refreshes started.
  EXPECT_EQ(sent().size(), 7u);
  EXPECT_EQ(log_.count("controls.refresh_failed"), 7u);
  EXPECT_EQ(cached_version(kGame), "v1");  // the game keeps its old settings

  // A success ends the wait.
  clock_.advance(30'000);
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v2"));
  // The seventh failure waits 30 s like the sixth, and the clock has moved 30100 ms since, so this
  // call is let through.
  service_->refresh_if_stale(uuid(kGame));
  EXPECT_EQ(run_spawned(), 1u);
  // Ages the new copy to the limit, so the next refresh starts and fails.
  clock_.advance(300'000);
  cloud_.on("GET", controls_path(kGame)).reply(503, cloud_error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  service_->refresh_if_stale(uuid(kGame));
  EXPECT_EQ(run_spawned(), 1u);
  // The success has reset the failure count, so this first new failure waits 1000 ms again and not
  // 30 s: nothing starts at 999 ms, and a refresh starts at 1000.
  clock_.advance(999);
  service_->refresh_if_stale(uuid(kGame));
  EXPECT_EQ(run_spawned(), 0u);
  clock_.advance(1);
  service_->refresh_if_stale(uuid(kGame));
  EXPECT_EQ(run_spawned(), 1u);
}

TEST_F(ControlsTest, AnOwnerChangeEmptiesCacheAndTableAndDropsWorkOfThePreviousOwner) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  ASSERT_TRUE(run(service_->open(std::string(kGame))).has_value());
  // The delay keeps this answer on its way while the owner changes.
  cloud_.on("GET", controls_path(kOtherGame)).reply(200, answer(kOtherGame, "old-owner")).delay_ms(200);
  auto running = std::async(std::launch::async, [this] { run(service_->refresh(uuid(kOtherGame))); });
  // The second request belongs to the running refresh, so that refresh began before the clear and
  // carries the older generation.
  ASSERT_TRUE(cloud_.wait_for_requests(2));

  run(service_->clear());
  EXPECT_FALSE(service_->settings(uuid(kGame)).has_value());
  EXPECT_TRUE(rows().empty());
  // Lets the late answer arrive. Cache and table are checked again afterwards, because this is the
  // moment a wrong store would show.
  running.get();
  EXPECT_FALSE(service_->settings(uuid(kOtherGame)).has_value());
  EXPECT_TRUE(rows().empty());
  announced();

  // Work started after the change stores again.
  cloud_.on("GET", controls_path(kOtherGame)).reply(200, answer(kOtherGame, "new-owner"));
  // This also shows that the dropped refresh gave up its in-flight entry; had it stayed, this call
  // would return without asking the cloud.
  run(service_->refresh(uuid(kOtherGame)));
  EXPECT_EQ(cached_version(kOtherGame), "new-owner");
  EXPECT_EQ(rows().size(), 1u);
  // The ids announced earlier were drained above, so just the new store may appear.
  EXPECT_EQ(announced(), std::vector<std::string>{std::string(kOtherGame)});
}

TEST_F(ControlsTest, LoadingSkipsBadRowsAndKeepsNewerCopies) {
  const std::string third = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5d";
  // A refresh stores a copy of the first game while the load still holds that game's older row.
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "fresh"));
  // Caches "fresh" at the clock's present time, 2026-01-01T00:00Z.
  run(service_->refresh(uuid(kGame)));
  // Replaces the row that the refresh wrote with one stamped an hour earlier, so the load meets a
  // cached copy newer than the table's.
  insert_row(std::string(kGame), answer(kGame, "stored"), "2025-12-31T23:00:00.000Z");
  // Its text cannot be read, which makes it the one row that is logged.
  insert_row("broken", "{not json", "2025-12-31T23:00:00.000Z");
  insert_row("not-a-uuid", answer("game-7", "x"), "2025-12-31T23:00:00.000Z");
  // The cache key comes from the document's id, read in any form, and not from the column, which
  // says "upper". With its offset the time is 2025-12-31T23:59Z, 60000 ms before the clock.
  insert_row("upper", answer("{0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5C}", "braced"), "2026-01-01 00:59:00+01:00");
  // A time that cannot be read does not cost the row its place in the cache.
  insert_row(third, answer(third, "undated"), "yesterday");
  run(service_->load_cache());

  EXPECT_EQ(cached_version(kGame), "fresh");
  EXPECT_EQ(cached_version(kOtherGame), "braced");
  EXPECT_EQ(cached_version(third), "undated");
  const auto invalid = log_.sink().events_with_key("controls.row_invalid");
  // The row whose document names "game-7" is skipped without this event, so one event remains.
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0].text("game_id"), "broken");
  EXPECT_EQ(announced(), std::vector<std::string>{std::string(kGame)});  // loading announces nothing

  // An undated row counts as stored at 0, so it is stale at once; the braced one is a minute old.
  service_->refresh_if_stale(uuid(third));
  service_->refresh_if_stale(uuid(kOtherGame));
  service_->refresh_if_stale(uuid(kGame));
  // Of the three games just the undated one is old enough: the first has age 0 and the braced one
  // 60000 ms, both under 300000.
  EXPECT_EQ(run_spawned(), 1u);
}

TEST_F(ControlsTest, AFailedLoadKeepsWhatTheCacheHolds) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  run(service_->refresh(uuid(kGame)));
  database_->close();
  // With the file gone the load has no table to read and must take its failure path.
  std::filesystem::remove(folder_.path() / "agent.db");
  run(service_->load_cache());
  EXPECT_EQ(log_.count("controls.load_failed"), 1u);
  // A failed load must leave the entries alone and not start by emptying the cache.
  EXPECT_EQ(cached_version(kGame), "v1");
}

}  // namespace
}  // namespace controls_service_test
}  // namespace qv::app::controls
