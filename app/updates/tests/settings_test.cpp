// Tests of the settings row on a real agent.db, the settings cell and the auto-check command.
#include "updates/repositories/settings_repository.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "qv/db/connection.hpp"
#include "qv/log/capture_sink.hpp"
#include "updates/commands/updates_commands.hpp"

namespace qv::app::updates {
namespace settings_test {
namespace {

using testing::UpdatesFixture;

class SettingsTest : public ::testing::Test, public UpdatesFixture {};

TEST_F(SettingsTest, TheStartCreatesTheRowOnceAndKeepsItAfter) {
  start();
  EXPECT_EQ(read_setting("id"), "1");
  EXPECT_EQ(read_setting("auto_check"), "1");
  EXPECT_EQ(read_setting("relaunch_minimized"), "0");
  EXPECT_EQ(read_setting("postponed_version"), "NULL");
  EXPECT_EQ(read_setting("last_run_version"), "'0.1.44153'");  // recorded by the start itself
  const auto fresh = run(updates_status(*service_));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(json::to_text(*fresh),
            R"({"current_version":"0.1.44153","last_check_at":null,"auto_check":true,"live_active":false,)"
            R"("state":{"kind":"idle"},"banner_version":null,"updated_version":null,"mandatory":null})");

  run(service_->cell->update([](updates_core::UpdateSettings& s) {
    s.auto_check = false;
    s.latest_etag = "\"abc\"";
    s.relaunch_minimized = true;
  }));
  start();
  EXPECT_EQ(read_setting("auto_check"), "0");
  EXPECT_EQ(read_setting("latest_etag"), "'\"abc\"'");
  EXPECT_EQ(read_setting("relaunch_minimized"), "1");
  const auto count = run(db_->read([](db::Connection& c) -> std::expected<std::int64_t, db::Error> {
    auto statement = c.prepare("SELECT count(*) FROM update_settings");
    if (!statement) return std::unexpected(statement.error());
    static_cast<void>(statement->step());
    return statement->column_int64(0);
  }));
  EXPECT_EQ(count.value_or(-1), 1);

  const auto refused = run(db_->write([](db::Connection& c) -> std::expected<void, db::Error> {
    auto changed = c.execute("UPDATE update_settings SET relaunch_minimized = 2 WHERE id = 1");
    if (!changed) return std::unexpected(changed.error());
    return {};
  }));
  EXPECT_FALSE(refused.has_value());
}

TEST_F(SettingsTest, AutoCheckIsStoredPublishedAndWakesTheWatchEveryTime) {
  start();
  async::WatchReceiver<bool> watch = service_->watch_auto_check();
  for (int round = 0; round < 2; ++round) {
    const auto answer = run(updates_set_auto_check({false}, *service_));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["auto_check"], false);
    EXPECT_EQ(read_setting("auto_check"), "0");
    const auto woken = run(watch.changed());  // a second `false` wakes it again
    EXPECT_EQ(woken, false);
  }
  const auto states = events_->of(kStateEvent);
  ASSERT_FALSE(states.empty());
  EXPECT_NE(states.back().find(R"("auto_check":false)"), std::string::npos);
}

TEST_F(SettingsTest, AChoiceThatCannotBeStoredIsAnErrorAndChangesNothing) {
  start();
  async::WatchReceiver<bool> watch = service_->watch_auto_check();
  const std::size_t published = events_->of(kStateEvent).size();
  qv::log::ScopedCapture logs;
  db_->close();

  const auto answer = run(updates_set_auto_check({false}, *service_));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "COMMON_INTERNAL");
  EXPECT_TRUE(run(service_->cell->get()).auto_check);
  EXPECT_TRUE(snapshot_state(*service_).auto_check);
  EXPECT_TRUE(watch.get());
  EXPECT_EQ(events_->of(kStateEvent).size(), published);
  ASSERT_EQ(logs.count("update.settings_save_failed"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("update.settings_save_failed")[0].text("error"), "el hilo escritor terminó");

  // Other changes keep their value in memory after a failed save.
  const auto kept = run(service_->cell->update([](updates_core::UpdateSettings& s) { s.postponed_version = "0.1.45000"; }));
  EXPECT_EQ(kept.postponed_version, "0.1.45000");
  EXPECT_EQ(run(service_->cell->get()).postponed_version, "0.1.45000");
  EXPECT_EQ(logs.count("update.settings_save_failed"), 2U);
}

}  // namespace
}  // namespace settings_test
}  // namespace qv::app::updates
