// tests/store_fixture.hpp - a profile store on a real database in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "live_profiles/repositories/profiles_repo.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::live_profiles::testing {

inline json::Value json_of(const std::string& text) {
  auto value = json::read_text<json::Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    repo_.emplace(*database_, [this] { return now_ms_.load(); });
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return async::block_on(runtime_, std::move(work));
  }

  void execute(const std::string& sql) {
    auto done = run(database_->write([sql](db::Connection& c) { return c.execute(sql); }));
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }

  // A row with a document {"name": name, "games": games}.
  void put(const std::string& id, std::int64_t updated_at_ms, bool dirty = false, bool deleted = false,
           std::int64_t server_version = 0, const std::string& games = "[]", const std::string& name = "") {
    ProfileRow row{id, json_of(R"({"name": ")" + (name.empty() ? id : name) + R"(", "games": )" + games + "}"),
                   server_version, server_version, updated_at_ms, dirty, deleted};
    auto done = run(repo_->upsert_row(std::move(row)));
    ASSERT_TRUE(done.has_value()) << done.error().display();
  }

  std::optional<ProfileRow> row(const std::string& id) {
    auto found = run(repo_->get_row(id));
    EXPECT_TRUE(found.has_value());
    return found ? *found : std::nullopt;
  }

  std::optional<json::Value> setting(std::string_view key) {
    auto value = run(repo_->read_setting(key));
    EXPECT_TRUE(value.has_value());
    return value ? *value : std::nullopt;
  }

  log::ScopedCapture log_;  // keeps the services' log lines out of the test output
  ::qv::testing::TempFolder folder_{"qv-live-profiles-test-"};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  std::optional<db::Database> database_;
  std::atomic<std::int64_t> now_ms_{1'767'225'600'000};
  std::optional<ProfilesRepo> repo_;
};

}  // namespace qv::app::live_profiles::testing
