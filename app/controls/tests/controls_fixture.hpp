// tests/controls_fixture.hpp - the controls service over the real cloud client, a signed-in
// session, the fake cloud and a real database; refresh tasks are kept for the test to run.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/tests/signed_in_fixture.hpp"
#include "controls/services/controls_service.hpp"
#include "qv/db/connection.hpp"

namespace qv::app::controls::testing {

inline constexpr std::string_view kGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
inline constexpr std::string_view kOtherGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";

// The text must be a readable id in some form, since the parse result is dereferenced without a
// test.
inline text::Uuid uuid(std::string_view text) { return *text::Uuid::parse_any_form(text); }
inline std::string controls_path(std::string_view game) { return "/v1/games/" + std::string(game) + "/controls"; }

// A controls answer for `game` with settings {"speed": speed}.
inline std::string answer(std::string_view game, std::optional<std::string> version, int speed = 1) {
  // The speed goes into both `settings` and `values`, so a test can tell two answers apart by
  // either.
  json::Value body = {{"game_id", game}, {"settings", {{"speed", speed}}}, {"values", {{"speed", speed}}}};
  // No version becomes a JSON null, not a missing key. Both branches are spelled as json::Value
  // because the conditional needs one common type.
  body["settings_version"] = version ? json::Value(*version) : json::Value();
  return body.dump();
}

class ControlsFixture : public auth::testing::SignedInFixture {
 protected:
  void SetUp() override {
    SignedInFixture::SetUp();
    sign_in();
    // The base set-up and the sign-in come first, because the parts below take the clock,
    // database, cloud client and tokens from the base fixture.
    service_ = ControlsService::create(ControlsServiceParts{
        .spawn = [this](boost::asio::awaitable<void> task, std::string_view) {
          // Tests also call the service from a second thread, hence the lock. An awaitable does
          // nothing until it is run, so keeping it here sends no request yet.
          const std::lock_guard lock(tasks_mutex_);
          tasks_.push_back(std::move(task));
        },
        .clock = clock_,
        .repo = ControlsRepo(*database_),
        .http = ControlsHttp(*api_, *tokens_),
        .jitter = [] { return 1.0; },
    });
    // Subscribed before the test body runs, since an announcement without a receiver is dropped.
    updates_.emplace(service_->subscribe_updates());
  }

  // How many refresh tasks were started since the last call; each is run to its end.
  std::size_t run_spawned() {
    std::deque<boost::asio::awaitable<void>> tasks;
    {
      const std::lock_guard lock(tasks_mutex_);
      // The tasks are taken out under the lock and run after it is released. A task that spawned
      // another would otherwise lock the same non-recursive mutex again; such a task waits for the
      // next call instead.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) run(std::move(task));
    return tasks.size();
  }

  // The game ids announced since the last call.
  std::vector<std::string> announced() {
    std::vector<std::string> out;
    while (auto item = updates_->try_recv()) {
      // Items that carry no id, such as a lag mark, are passed over.
      if (const auto* game = std::get_if<text::Uuid>(&*item)) out.push_back(game->to_string());
    }
    return out;
  }

  struct Row {
    std::string game_id;
    std::optional<std::string> settings_version;
    std::string response_json;
    std::string fetched_at;
  };
  // Reads the table itself and not the service, so a test can check the stored row and the cached
  // copy separately.
  std::vector<Row> rows() {
    auto read = run(database_->read([](db::Connection& c) -> std::expected<std::vector<Row>, db::Error> {
      auto statement = c.prepare("SELECT game_id, settings_version, response_json, fetched_at FROM game_controls ORDER BY game_id");
      if (!statement) return std::unexpected(statement.error());
      std::vector<Row> out;
      for (;;) {
        auto step = statement->step();
        if (!step) return std::unexpected(step.error());
        // A step without a row ends the read; an empty table gives an empty vector.
        if (!*step) return out;
        out.push_back({statement->column_text(0), statement->column_optional_text(1), statement->column_text(2),
                       statement->column_text(3)});
      }
    }));
    // A failed read also returns an empty vector, which would satisfy a test that expects no rows,
    // so the failure is recorded here. ASSERT would not compile in a function that returns a
    // value.
    EXPECT_TRUE(read.has_value());
    return read ? *read : std::vector<Row>{};
  }

  // Goes round the service: the cache is unchanged and nothing is announced. The key column takes
  // any text, even one that differs from the id inside the document, and the version column stays
  // NULL.
  void insert_row(const std::string& game_id, const std::string& response_json, const std::string& fetched_at) {
    auto done = run(database_->write([=](db::Connection& c) {
      return c.execute("INSERT OR REPLACE INTO game_controls (game_id, settings_version, response_json, fetched_at) "
                       "VALUES (?1, NULL, ?2, ?3)",
                       game_id, response_json, fetched_at);
    }));
    ASSERT_TRUE(done.has_value());
  }

  std::optional<std::string> cached_version(std::string_view game) {
    auto settings = service_->settings(uuid(game));
    if (!settings) return std::nullopt;
    return settings->settings_version.value_or("<none>");
  }

  std::shared_ptr<ControlsService> service_;
  std::optional<async::BroadcastReceiver<text::Uuid>> updates_;
  std::mutex tasks_mutex_;
  // Declared last and so destroyed first: tasks that were not run go before the service, and all
  // of these members go before the base fixture's clock and database.
  std::deque<boost::asio::awaitable<void>> tasks_;
};

}  // namespace qv::app::controls::testing
