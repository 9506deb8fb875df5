// tests/cloud_fixture.hpp - the profile sync against the fake cloud scripted as a small profile
// store, with a signed-in session, the real cloud client and the real local store.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "auth/fake/memory_credential_store.hpp"
#include "auth/tests/signed_in_fixture.hpp"
#include "auth/token_manager.hpp"
#include "live_profiles/services/cloud_http.hpp"
#include "live_profiles/services/sync_service.hpp"
#include "platform/http/api_client.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles::testing {

// Runs the profile sync over HTTP against an in-memory cloud. CloudFixture builds the API client,
// token manager, cloud client and sync on top of the service fixture's parts, while CloudStore's
// handlers answer from one map of versions and documents behind a mutex. A test signs in, seeds or
// scripts the cloud, runs a sync and then looks at the store or at the requests sent. Each part is
// built after the ones it is given, so the order in SetUp matters.
constexpr std::string_view kProfilesPath = "/v1/live-profiles";

// The cloud's profiles: each PUT at the stored version (0 for a new id) stores the document at the
// next version, a PUT at another version answers 409 with the server's version, a DELETE at the
// stored version removes the profile.
class CloudStore {
 public:
  // The exact path serves the listing, and the wildcard routes serve a single profile, whose id is
  // the rest of the path.
  void install(qv::testing::FakeCloud& cloud) {
    cloud.on("GET", std::string(kProfilesPath)).reply_with([this](const auto&) { return list(); });
    cloud.on("GET", std::string(kProfilesPath) + "/*").reply_with([this](const auto& r) { return get(id_of(r)); });
    cloud.on("PUT", std::string(kProfilesPath) + "/*").reply_with([this](const auto& r) { return put(id_of(r), r.body); });
    cloud.on("DELETE", std::string(kProfilesPath) + "/*").reply_with([this](const auto& r) { return remove(r); });
  }

  // Seeds or overwrites an entry with no version check, so a test can put the cloud at whatever
  // version it needs. The id and version are also written into the document, which keeps it in
  // step with the map entry.
  void set(const std::string& id, std::int64_t version, json::Value document) {
    const std::lock_guard lock(mutex_);
    document["profile_id"] = id;
    document["profile_version"] = version;
    profiles_[id] = {version, std::move(document)};
  }
  // Returns a copy, so the caller can inspect it after the lock is released.
  std::optional<std::pair<std::int64_t, json::Value>> find(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto found = profiles_.find(id);
    if (found == profiles_.end()) return std::nullopt;
    return found->second;
  }
  std::size_t size() {
    const std::lock_guard lock(mutex_);
    return profiles_.size();
  }

 private:
  static std::string id_of(const qv::testing::RecordedRequest& request) {
    // Drops the collection path and the slash after it: "/v1/live-profiles/p-1" gives "p-1".
    // Nothing is decoded here.
    return request.path().substr(kProfilesPath.size() + 1);
  }
  static qv::testing::ComputedReply error(unsigned status, const std::string& code, json::Value details = nullptr) {
    return {status, json::Value{{"error", {{"code", code}, {"details", std::move(details)}}}}.dump()};
  }

  qv::testing::ComputedReply list() {
    const std::lock_guard lock(mutex_);
    json::Value items = json::Value::array();
    // The listing carries ids and versions only, so a reader has to fetch each document by its id.
    // The map yields them in id order.
    for (const auto& [id, entry] : profiles_) items.push_back({{"profile_id", id}, {"profile_version", entry.first}});
    return {200, json::Value{{"items", items}}.dump()};
  }
  qv::testing::ComputedReply get(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto found = profiles_.find(id);
    if (found == profiles_.end()) return error(404, "LIVE_PROFILE_NOT_FOUND");
    return {200, json::Value{{"profile", found->second.second}}.dump()};
  }
  qv::testing::ComputedReply put(const std::string& id, const std::string& body) {
    const json::Value request = json::Value::parse(body);
    const std::int64_t expected = request["expected_version"].get<std::int64_t>();
    const std::lock_guard lock(mutex_);
    const auto found = profiles_.find(id);
    // An unknown id counts as version 0, so only a PUT expecting 0 can create it. With version 3
    // stored, a PUT expecting 3 stores version 4, and one expecting 2 gets a 409 with
    // server_version 3.
    const std::int64_t current = found == profiles_.end() ? 0 : found->second.first;
    if (expected != current) {
      // The deleted flag is false in each conflict because a removal leaves no mark here: a PUT
      // expecting 3 for a removed profile is told server_version 0.
      return error(409, "LIVE_PROFILE_VERSION_CONFLICT", {{"server_version", current}, {"deleted", false}});
    }
    // Only the version is stamped. The profile_id stays as the client sent it, and the stored
    // document is also the one in the answer.
    json::Value document = request["profile"];
    document["profile_version"] = current + 1;
    profiles_[id] = {current + 1, document};
    return {200, json::Value{{"profile", document}}.dump()};
  }
  qv::testing::ComputedReply remove(const qv::testing::RecordedRequest& request) {
    const std::string id = id_of(request);
    const std::lock_guard lock(mutex_);
    const auto found = profiles_.find(id);
    if (found == profiles_.end()) return error(404, "LIVE_PROFILE_NOT_FOUND");
    // The whole target is compared, so the version must be the one and only query parameter. At
    // version 4 a missing query, another number or an extra parameter all answer 409.
    if (request.target != request.path() + "?expected_version=" + std::to_string(found->second.first)) {
      return error(409, "LIVE_PROFILE_VERSION_CONFLICT", {{"server_version", found->second.first}});
    }
    profiles_.erase(found);
    return {204, ""};
  }

  // Guards profiles_, which the request handlers share with the test's own calls to set, find and
  // size.
  std::mutex mutex_;
  std::map<std::string, std::pair<std::int64_t, json::Value>> profiles_;
};

// The members are declared in the order they depend on each other. Destruction runs in reverse, so
// the sync goes first, then the client, the tokens and the API client they were built on.
class CloudFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    // Must come first: the parts below use the base fixture's runtime, database, repo and active
    // service.
    ServiceFixture::SetUp();
    auto made = platform::http::ApiClient::create(runtime_, {.base_url = fake_.base_url(), .agent_version = "0.1.0"});
    // A fatal failure in SetUp keeps the test body from running, so no test meets an empty api_.
    ASSERT_TRUE(made.has_value());
    api_.emplace(std::move(*made));
    // Problems are timed by now_ms_, while the token manager runs on clock_; advancing one does
    // not move the other.
    problems_ = std::make_shared<problems::ProblemCenter>(auth_events_, [this] { return now_ms_.load(); });
    tokens_.emplace(auth::TokenManager::create({
        .runtime = &runtime_,
        .clock = &clock_,
        .api = *api_,
        .database = *database_,
        .credentials = std::make_shared<auth::fake::MemoryCredentialStore>(),
        .problems = problems_,
        .events = auth_events_,
    }));
    client_.emplace(*api_, *tokens_);
    store_.install(fake_);
    sync_.emplace(ProfileSyncParts{.repo = *repo_,
                                   .cloud = *client_,
                                   .user_id = [this]() -> std::optional<std::string> {
                                     // The sync asks for the user through this callback, so the
                                     // lock pairs with the one in sign_in, and the id is returned
                                     // as a copy.
                                     const std::lock_guard lock(user_mutex_);
                                     return user_;
                                   },
                                   .events = sink_,
                                   .live_actions = switch_,
                                   .active = *active_,
                                   .now_ms = [this] { return now_ms_.fetch_add(1) + 1; }});
  }

  // A session for `user_id`, installed as a renewal would (no request).
  void sign_in(const std::string& user_id) {
    // The session goes in before user_ is set, so a failed install leaves the sync without a user.
    // ASSERT returns from this method only; the calling test goes on.
    ASSERT_TRUE(auth::testing::install_session(runtime_, *tokens_, user_id, clock_.now_ms()));
    const std::lock_guard lock(user_mutex_);
    user_ = user_id;
  }

  ProfileSyncStatus sync() { return run(sync_->sync()); }

  // The requests since the last call, as "METHOD target".
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    const auto all = fake_.requests();
    // Starts at the first request not yet reported, so a second call with no traffic in between
    // returns an empty list.
    for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    seen_ = all.size();
    return out;
  }

  async::VirtualClock clock_{1'767'225'600'000, 0};
  qv::testing::FakeCloud fake_;
  CloudStore store_;
  std::optional<platform::http::ApiClient> api_;
  std::shared_ptr<RecordingSink> auth_events_ = std::make_shared<RecordingSink>();
  std::shared_ptr<problems::ProblemCenter> problems_;
  std::optional<auth::TokenManager> tokens_;
  std::optional<CloudProfilesClient> client_;
  LiveActionsSwitch switch_;
  std::mutex user_mutex_;
  // Empty until sign_in, which is how the sync learns that nobody is signed in.
  std::optional<std::string> user_;
  std::optional<ProfileSync> sync_;
  std::size_t seen_ = 0;
};

}  // namespace qv::app::live_profiles::testing
