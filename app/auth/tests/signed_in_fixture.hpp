// tests/signed_in_fixture.hpp - a signed-in session against the fake cloud, for the areas whose
// cloud calls go through `authed_request`: the real API client and token manager, a real database
// in a temporary folder (the session's rows), a virtual clock and a runtime.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/fake/memory_credential_store.hpp"
#include "auth/token_manager.hpp"
#include "platform/cloud/session_records.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::auth::testing {

// Installs a session for `user_id` as a login would, without a request; false when it failed.
inline bool install_session(async::Runtime& runtime, const TokenManager& tokens, const std::string& user_id,
                            std::int64_t at_ms) {
  // The session is written as a JSON answer and read by the same reader type as the cloud's, so a
  // field that the reader requires cannot be forgotten here unnoticed.
  json::Value body = {{"access_token", "eyJhbGciOiJub25lIn0.eyJzaWQiOiJzLTEifQ.sig"},
                      {"refresh_token", "refresh-1"},
                      {"expires_in", 900},
                      {"refresh_expires_in", 2592000},
                      {"must_change_password", false},
                      {"user", {{"user_id", user_id}, {"email", "ana@example.com"}, {"roles", {"streamer"}},
                                {"email_verified", true}}}};
  auto response = json::read_text<platform::cloud::SessionResponse>(body.dump());
  if (!response) return false;
  // The lambda takes its values as parameters instead of captures. Parameters live in the
  // coroutine's own frame, so the work does not depend on how long the lambda object exists.
  auto established = async::block_on(runtime, [](TokenManager manager, platform::cloud::SessionResponse value,
                                                 std::int64_t at) -> boost::asio::awaitable<std::expected<SessionState, platform::AuthError>> {
    // establish_session() takes the held lock as an argument, so the lock has to be gained first.
    // It stays held until the coroutine ends.
    TokenLock held = co_await manager.lock();
    auto out = co_await manager.establish_session(held, std::move(value), at, OnRowFailure::KeepTokens);
    co_return out;
  }(tokens, std::move(*response), at_ms));
  return established.has_value();
}

// The manager and the problem center both need a sink; this one drops what it gets, for tests that
// do not look at UI events.
class NoEvents final : public platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

// SetUp() builds from the bottom up: database, API client, problem center, then the manager that
// uses them. Nobody is signed in until a test calls sign_in().
class SignedInFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    // A fatal failure in SetUp() keeps the test body from running, so tests may use the optionals
    // below without checking them.
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    auto made = platform::http::ApiClient::create(runtime_, {.base_url = cloud_.base_url(), .agent_version = "0.1.0"});
    ASSERT_TRUE(made.has_value());
    api_.emplace(std::move(*made));
    // The lambda reads clock_ through this, so the problem center must not be asked for the time
    // after the fixture is gone.
    auto problems = std::make_shared<problems::ProblemCenter>(events_, [this] { return clock_.now_ms(); });
    tokens_.emplace(auth::TokenManager::create({
        .runtime = &runtime_,
        .clock = &clock_,
        .api = *api_,
        .database = *database_,
        .credentials = std::make_shared<auth::fake::MemoryCredentialStore>(),
        .problems = problems,
        .events = events_,
    }));
  }

  // Blocks the test's thread until the coroutine has finished and returns its result.
  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return async::block_on(runtime_, std::move(work));
  }

  // A session for "u-1", installed as a login would (no request).
  void sign_in() { ASSERT_TRUE(install_session(runtime_, *tokens_, "u-1", clock_.now_ms())); }

  // The requests since the last call, as "METHOD target".
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    const auto all = cloud_.requests();
    // Starts where the last call stopped: after 2 requests seen and 3 recorded, the third alone is
    // returned. sign_in() sends no request and so adds nothing here.
    for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    seen_ = all.size();
    return out;
  }

  // The order of the members matters. They are destroyed from last to first, so tokens_ goes
  // before the cloud, the clock and the runtime, the last two of which it was given by address.
  log::ScopedCapture log_;
  ::qv::testing::TempFolder folder_{"qv-signed-in-test-"};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  async::VirtualClock clock_{1'767'225'600'000, 0};
  std::optional<db::Database> database_;
  ::qv::testing::FakeCloud cloud_;
  std::shared_ptr<NoEvents> events_ = std::make_shared<NoEvents>();
  std::optional<platform::http::ApiClient> api_;
  std::optional<auth::TokenManager> tokens_;
  std::size_t seen_ = 0;
};

// Without details the key is still written, with null: the code "X" gives an error object with
// code "X" and details null.
inline std::string cloud_error_body(std::string_view code, json::Value details = nullptr) {
  return json::Value{{"error", {{"code", code}, {"details", std::move(details)}}}}.dump();
}

}  // namespace qv::app::auth::testing
