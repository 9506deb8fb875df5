// tests/fixture.hpp - a preferences service over a real database, the fake cloud and a fake session.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/events.hpp"
#include "preferences/account_port.hpp"
#include "preferences/preferences_service.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/json/value.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::preferences::testing {

// Wires a service to an on-disk database in a temporary folder, an HTTP client aimed at the fake
// cloud, a session the test switches, a sink that records events and a clock the test moves. A
// test drives coroutines with run(), then checks storage, events and requests through helpers that
// bypass the service. The sink and the session lock their state because the service's work is
// given to a multithreaded runtime while the test's own thread inspects it.
class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-preferences-") {}
};

class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    const std::lock_guard lock(mutex_);
    // Other events are dropped, so the size of `changes_` counts preference announcements alone.
    if (name == kPreferencesChangedEvent) {
      changes_.push_back(payload);
    }
  }
  [[nodiscard]] std::vector<json::Value> changes() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy, so a test can go through the list after the lock is released.
    return changes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<json::Value> changes_;
};

// The session: a signed-in user (or none) whose token every call carries.
class FakeAccount final : public AccountPort {
 public:
  [[nodiscard]] std::optional<std::string> signed_in_user_id() const override {
    const std::lock_guard lock(mutex_);
    return user_;
  }
  void sign_in(std::string user_id) {
    const std::lock_guard lock(mutex_);
    user_ = std::move(user_id);
  }
  void sign_out() {
    const std::lock_guard lock(mutex_);
    user_.reset();
  }

  boost::asio::awaitable<PreferencesAnswer> authed(PreferencesCall call) override {
    // The lock is taken and released inside this call; none is held across the co_await below.
    // Without a user the call is refused before any request is sent.
    if (!signed_in_user_id()) {
      co_return std::unexpected(platform::AuthError{platform::AuthError::NotLoggedIn{}});
    }
    // The fixed token is what tests expect to find in the "Authorization" header, as "Bearer
    // token-1".
    std::string token = "token-1";
    platform::http::JsonAnswer<RemotePreferences> answer = co_await call(std::move(token));
    if (!answer) {
      // The API error is kept whole inside the AuthError, so status and body are still there when
      // a test compares converted errors.
      co_return std::unexpected(platform::AuthError{platform::AuthError::Api{std::move(answer.error())}});
    }
    co_return std::move(*answer);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> user_;
};

class PreferencesFixture : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so tests may dereference `database_`
  // and `service_` unchecked.
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    auto client =
        platform::http::ApiClient::create(runtime_, {.base_url = cloud_.base_url(), .agent_version = "0.1.44153"});
    ASSERT_TRUE(client.has_value());
    // Both clocks capture `this` and read `now_ms_` at the moment of the call, so a test that
    // advances it after SetUp affects the next write.
    service_.emplace(PreferencesParts{
        .settings = settings::SettingsRepository(*database_, [this] { return now_ms_; }),
        .rows = PreferencesRepository(*database_),
        .api = *client,
        .account = account_,
        .events = sink_,
        .now_ms = [this] { return now_ms_; },
    });
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    // Blocks the calling thread until the coroutine has finished, so a test can check its effects
    // on the next line.
    return block_on(runtime_, std::move(work));
  }

  // Writes `text` as the stored value of a setting, bypassing the repository.
  void store_setting(const std::string& key, const std::string& text) {
    // `text` is raw JSON, so a string needs its quotes: "\"ca\"" in C++. This also lets a test
    // store values the service never writes, such as 7 or null.
    auto written = run(database_->write([key, text](db::Connection& c) {
      return c.execute("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, 1)", key, text);
    }));
    ASSERT_TRUE(written.has_value()) << written.error().message();
  }

  // The stored JSON text of a setting, if there is a row.
  std::optional<std::string> setting_text(const std::string& key) {
    auto stored = run(settings::SettingsRepository(*database_, [] { return 0; }).get(key));
    EXPECT_TRUE(stored.has_value());
    if (!stored || !*stored) {
      return std::nullopt;
    }
    return json::to_text(**stored);
  }

  std::optional<UserPreferencesRow> row(const std::string& user_id) {
    auto read = run(PreferencesRepository(*database_).read(user_id));
    EXPECT_TRUE(read.has_value());
    // A failed read marks the test as failed but lets it go on, with the same answer as for a
    // missing row.
    return read.value_or(std::nullopt);
  }

  void store_row(UserPreferencesRow stored) {
    // The write time 1 is arbitrary for the tests: read() does not return that column.
    auto written = run(PreferencesRepository(*database_).write(std::move(stored), 1));
    ASSERT_TRUE(written.has_value());
  }

  // The requests of one method the cloud received.
  std::vector<qv::testing::RecordedRequest> requests(const std::string& method) const {
    std::vector<qv::testing::RecordedRequest> out;
    for (auto& request : cloud_.requests()) {
      if (request.method == method) {
        out.push_back(std::move(request));
      }
    }
    return out;
  }

  // Members are destroyed in reverse order: the service goes first, then the database, then the
  // runtime, then the fake cloud, and the folder last. Moving one up or down can leave something
  // running on a part that is already gone.
  TempFolder folder_;
  qv::testing::FakeCloud cloud_;
  async::Runtime runtime_{async::RuntimeOptions{.worker_threads = 2, .blocking_threads = 2}};
  // Optional because it can only be filled in SetUp, where opening may fail and be reported.
  std::optional<db::Database> database_;
  std::int64_t now_ms_ = 1'700'000'000'000;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<FakeAccount> account_ = std::make_shared<FakeAccount>();
  std::optional<PreferencesService> service_;
};

}  // namespace qv::app::preferences::testing
