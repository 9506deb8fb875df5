// tests/fixture.hpp - a token manager over a real database, a fake cloud and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "auth/fake/memory_credential_store.hpp"
#include "auth/token_manager.hpp"
#include "platform/events.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/text/encoding.hpp"

namespace qv::app::auth::testing {

inline constexpr std::int64_t kStartWallMs = 1'700'000'000'000;

// Waits (yielding, bounded by 10 s) until `condition` holds; false when it never did.
template <class Condition>
bool eventually(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-auth-") {}
};

// Keeps every "session:changed" payload, as a value and as the text the UI receives.
class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    if (name != "session:changed") return;
    sessions_.push_back(payload);
    texts_.push_back(json::to_text(payload));
  }
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override {
    std::lock_guard lock(mutex_);
    if (name != "session:changed") return;
    sessions_.push_back(json::to_sorted(payload));
    texts_.push_back(json::to_text(payload));
  }
  [[nodiscard]] std::vector<json::Value> sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
  }
  [[nodiscard]] std::vector<std::string> session_texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<json::Value> sessions_;
  std::vector<std::string> texts_;
};

// Records the hooks in the order they ran.
class FakeHooks final : public SessionHooks {
 public:
  boost::asio::awaitable<void> on_login() override {
    note("on_login");
    co_return;
  }
  boost::asio::awaitable<void> on_logout() override {
    note("on_logout");
    co_return;
  }
  boost::asio::awaitable<void> stop_capture() override {
    note("stop_capture");
    co_return;
  }
  void restart_control() override { note("restart_control"); }

  [[nodiscard]] std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// "<header>.<payload>.sig" with the payload given as JSON text.
inline std::string jwt_with_payload(std::string_view payload) {
  return "eyJhbGciOiJub25lIn0." + text::base64url_encode_unpadded(text::as_bytes(payload)) + ".sig";
}

struct SessionBody {
  std::string access_token = jwt_with_payload(R"({"sid":"s-1"})");
  std::string refresh_token = "refresh-1";
  std::int64_t expires_in = 900;
  std::int64_t refresh_expires_in = 2'592'000;
  bool must_change_password = false;
  std::string user_id = "u-1";
  std::string email = "ana@example.com";
  bool email_verified = true;

  [[nodiscard]] std::string json() const {
    json::Value body = {
        {"access_token", access_token},
        {"refresh_token", refresh_token},
        {"expires_in", expires_in},
        {"refresh_expires_in", refresh_expires_in},
        {"must_change_password", must_change_password},
        {"user", {{"user_id", user_id}, {"email", email}, {"roles", {"streamer"}}, {"email_verified", email_verified}}},
    };
    return body.dump();
  }
};

inline std::string error_body(std::string_view code, json::Value details = nullptr) {
  json::Value body = {{"error", {{"code", code}, {"details", std::move(details)}}}};
  return body.dump();
}

class AuthFixture : public ::testing::Test {
 protected:
  AuthFixture() {
    auto opened = db::open_database(folder.path() / "agent.db", runtime);
    if (!opened) throw std::runtime_error(opened.error().message());
    database.emplace(std::move(*opened));
    auto made = platform::http::ApiClient::create(runtime, {.base_url = cloud.base_url(), .agent_version = "0.1.0"});
    if (!made) throw std::runtime_error(made.error().display());
    api.emplace(std::move(*made));
    problem_center = std::make_shared<problems::ProblemCenter>(sink, [this] { return clock.now_ms(); });
    tokens.emplace(TokenManager::create({
        .runtime = &runtime,
        .clock = &clock,
        .api = *api,
        .database = *database,
        .credentials = store,
        .problems = problem_center,
        .events = sink,
    }));
  }

  ~AuthFixture() override { runtime.stop(); }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return block_on(runtime, std::move(work));
  }

  // Spawned tasks go to the runtime; their names are kept. The keeper is left out unless asked.
  AuthService service(bool with_keeper = false) {
    return AuthService{
        .tokens = *tokens,
        .api = *api,
        .problems = problem_center,
        .hooks = hooks,
        .spawn =
            [this, with_keeper](boost::asio::awaitable<void> task, std::string_view name) {
              {
                std::lock_guard lock(spawned_mutex);
                spawned.emplace_back(name);
              }
              if (name == "auth-session-keeper" && !with_keeper) return;
              runtime.spawn(std::move(task), name);
            },
        .fraction = [] { return 0.5; },
    };
  }

  // Installs a session as a renewal would, without any request.
  SessionState install(const SessionBody& body = {}) {
    auto response = json::read_text<platform::cloud::SessionResponse>(body.json());
    EXPECT_TRUE(response.has_value());
    auto established = run([](TokenManager manager, platform::cloud::SessionResponse value,
                              std::int64_t at) -> boost::asio::awaitable<std::expected<SessionState, platform::AuthError>> {
      TokenLock held = co_await manager.lock();
      auto out = co_await manager.establish_session(held, std::move(value), at, OnRowFailure::KeepTokens);
      co_return out;
    }(*tokens, std::move(*response), clock.now_ms()));
    EXPECT_TRUE(established.has_value());
    return established.value_or(SessionState::logged_out());
  }

  [[nodiscard]] std::size_t requests_to(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : cloud.requests()) {
      if (request.path() == path) ++count;
    }
    return count;
  }

  [[nodiscard]] bool problem_active(problems::ProblemKind kind) const {
    for (const auto& problem : problem_center->snapshot()) {
      if (problem.kind == kind) return true;
    }
    return false;
  }

  [[nodiscard]] std::optional<SessionRecord> stored_row() {
    auto loaded = run(tokens->repository().load());
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::nullopt);
  }

  [[nodiscard]] std::vector<std::string> spawned_names() {
    std::lock_guard lock(spawned_mutex);
    return spawned;
  }

  async::VirtualClock clock{kStartWallMs, 0};
  TempFolder folder;
  qv::testing::FakeCloud cloud;
  log::ScopedCapture capture;
  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 4}};
  std::optional<db::Database> database;
  std::optional<platform::http::ApiClient> api;
  std::shared_ptr<fake::MemoryCredentialStore> store = std::make_shared<fake::MemoryCredentialStore>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<FakeHooks> hooks = std::make_shared<FakeHooks>();
  std::shared_ptr<problems::ProblemCenter> problem_center;
  std::optional<TokenManager> tokens;
  std::mutex spawned_mutex;
  std::vector<std::string> spawned;
};

}  // namespace qv::app::auth::testing
