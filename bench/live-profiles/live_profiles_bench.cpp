// bench/live-profiles/live_profiles_bench.cpp - profile sync and document check figures.
//
// FirstSync: a fresh store signed in as one user pulls 50 profiles from the fake cloud on
// loopback (one list and 50 gets); the run's wall time and request count are printed. IdleSync:
// a second run with nothing changed (one list request). CheckDocument: `check_profile_document`
// of a document of 100 enabled rules, each with two actions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "auth/fake/memory_credential_store.hpp"
#include "auth/token_manager.hpp"
#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/cloud_http.hpp"
#include "live_profiles/services/document.hpp"
#include "live_profiles/services/runtime_port.hpp"
#include "live_profiles/services/sync_service.hpp"
#include "platform/events.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/text/ids.hpp"

namespace {

using namespace qv::app::live_profiles;
namespace json = qv::json;

// Discards what it is given. One instance serves the problem center, token manager, active service
// and sync, so handling UI events adds next to nothing to the timed runs.
class NullSink final : public qv::app::platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

// Only the rule id varies with `i`: the first literal stops inside the quoted id and the second
// closes it, so `rule(7)` has the id "r7". The ids in a document are therefore distinct.
std::string rule(int i) {
  return R"({"rule_id": "r)" + std::to_string(i) +
         R"(", "name": "Regla", "enabled": true, "priority": 5, "cooldown_seconds": 0, "trigger": {"type": "follow"},)"
         R"( "actions": [{"action_key": "wait", "params": {"ms": 10}}, {"action_key": "wait", "params": {"ms": 20}}]})";
}

// Joins the rule texts with a comma before each one but the first, then parses the whole once.
// With `rules` at 0 the array is simply empty.
json::Value document_of(int rules) {
  std::string text = R"({"schema": "live-profile/v1", "name": "Perfil", "rules": [)";
  for (int i = 0; i < rules; ++i) text += (i ? ", " : "") + rule(i);
  return *json::read_text<json::Value>(text + "]}");
}

// The document is built before the loop, so the timing covers the check and not the building or
// parsing of the JSON.
void CheckDocument(benchmark::State& state) {
  const json::Value document = document_of(100);
  for (auto _ : state) {
    auto checked = check_profile_document(document, "p-1", 3);
    benchmark::DoNotOptimize(checked);
  }
}
BENCHMARK(CheckDocument)->Unit(benchmark::kMillisecond);

// Timed by hand instead of as a registered benchmark, because a first sync can happen only once
// per store: repeated iterations would measure the idle case.
void sync_figures() {
  qv::log::ScopedCapture quiet;
  // The random part gives each run its own folder, so the database starts out new and parallel
  // runs do not share one.
  const auto folder = std::filesystem::temp_directory_path() / ("qv-lp-bench-" + qv::text::random_uuid_v4().to_string());
  std::filesystem::create_directories(folder);
  {
    // Declared first in this inner scope, so it is destroyed after the database, API client and
    // token manager that are built on it.
    qv::async::Runtime runtime{qv::async::RuntimeOptions{2, 2}};
    qv::async::VirtualClock clock{1'767'225'600'000, 0};
    qv::testing::FakeCloud cloud;
    json::Value items = json::Value::array();
    for (int i = 0; i < 50; ++i) {
      const std::string id = "p-" + std::to_string(i);
      // The list carries just the id and version; the document itself comes from the profile's own
      // route below, under the same version.
      items.push_back({{"profile_id", id}, {"profile_version", 1}});
      json::Value profile = document_of(10);
      profile["profile_id"] = id;
      profile["profile_version"] = 1;
      cloud.on("GET", "/v1/live-profiles/" + id).reply(200, json::Value{{"profile", profile}}.dump());
    }
    cloud.on("GET", "/v1/live-profiles").reply(200, json::Value{{"items", items}}.dump());

    auto database = qv::db::open_database(folder / "agent.db", runtime);
    auto api = qv::app::platform::http::ApiClient::create(runtime, {.base_url = cloud.base_url(), .agent_version = "0.1.0"});
    auto events = std::make_shared<NullSink>();
    auto problems = std::make_shared<qv::app::problems::ProblemCenter>(events, [] { return std::int64_t{0}; });
    auto tokens = qv::app::auth::TokenManager::create({.runtime = &runtime, .clock = &clock, .api = *api,
                                                       .database = *database,
                                                       .credentials = std::make_shared<qv::app::auth::fake::MemoryCredentialStore>(),
                                                       .problems = problems, .events = events});
    // The user id here has to stay equal to the one the sync's `user_id` callback returns, "u-1",
    // so that the session and the sync speak of the same user.
    json::Value body = {{"access_token", "eyJhbGciOiJub25lIn0.eyJzaWQiOiJzLTEifQ.sig"}, {"refresh_token", "r"},
                        {"expires_in", 900}, {"refresh_expires_in", 2592000}, {"must_change_password", false},
                        {"user", {{"user_id", "u-1"}, {"email", "a@b.c"}, {"roles", {"streamer"}}, {"email_verified", true}}}};
    auto response = json::read_text<qv::app::platform::cloud::SessionResponse>(body.dump());
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's own frame across suspensions.
    qv::async::block_on(runtime, [](qv::app::auth::TokenManager manager, qv::app::platform::cloud::SessionResponse value,
                                    std::int64_t at) -> boost::asio::awaitable<void> {
      // `establish_session` is handed the held lock, so the lock has to be taken first.
      auto held = co_await manager.lock();
      auto out = co_await manager.establish_session(held, std::move(value), at, qv::app::auth::OnRowFailure::KeepTokens);
      static_cast<void>(out);
    }(tokens, std::move(*response), clock.now_ms()));

    // The same instant the virtual clock starts at; nothing here advances that clock, so both time
    // sources agree throughout.
    const auto now = [] { return std::int64_t{1'767'225'600'000}; };
    ProfilesRepo repo(*database, now);
    KeptRuntime kept;
    CloudProfilesClient client(*api, tokens);
    LiveActionsSwitch live_actions;
    ActiveService active(repo, *events, kept, {});
    ProfileSync sync({.repo = repo, .cloud = client, .user_id = [] { return std::optional<std::string>("u-1"); },
                      .events = *events, .live_actions = live_actions, .active = active, .now_ms = now});
    // The order matters: the first pass fills the store, and the second finds those same versions
    // already there.
    for (const char* name : {"FirstSync (50 profiles)", "IdleSync"}) {
      // The fake cloud's request list keeps growing, so each pass reports a difference: going from
      // 51 to 52 requests prints 1.
      const std::size_t before = cloud.requests().size();
      const auto start = std::chrono::steady_clock::now();
      const ProfileSyncStatus status = qv::async::block_on(runtime, sync.sync());
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // The mode is printed so that a pass that ended in another mode is not mistaken for a fast
      // cloud sync.
      std::printf("%-24s %8.1f ms  %3zu requests  mode=%s\n", name, ms, cloud.requests().size() - before,
                  status.mode == SyncMode::Cloud ? "cloud" : "other");
    }
    database->close();
  }
  // Runs after the inner scope has ended, when the database is closed and its users are destroyed,
  // so nothing there still uses the files.
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  // Called before the library reads its arguments, so benchmark flags such as a filter do not
  // affect these figures.
  sync_figures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
