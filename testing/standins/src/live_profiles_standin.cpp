// standins/live_profiles_standin.cpp - list, read, write and delete with version checks.
#include "live_profiles_standin.hpp"

#include <charconv>
#include <mutex>
#include <optional>

namespace qv::testing::standins {

// Keeps profiles in a map by id and answers list, read, write and delete requests on it, each
// under the state's mutex. A delete only marks the entry, so its version survives and a later
// write continues from it; reads, lists and the test snapshot skip marked entries. The handlers
// share ownership of the state rather than pointing at the LiveProfilesStandin.
struct LiveProfilesStandin::State {
  struct Entry {
    StoredProfile stored;
    bool deleted = false;
  };
  mutable std::mutex mutex;  // guards entries; the server thread writes, tests read
  std::map<std::string, Entry> entries;
};

namespace {

using Entry = LiveProfilesStandin::State::Entry;

constexpr std::string_view kPrefix = "/v1/live-profiles/";

// The profile id of a request below the prefix; none when the path has more segments.
std::optional<std::string> profile_id(const RecordedRequest& request) {
  // Relies on the route pattern having matched the prefix, since `substr` throws when the path is
  // shorter than it.
  const std::string path = request.path();
  std::string id = path.substr(kPrefix.size());
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  return id;
}

// A null entry means the id was never written and reports version 0. A deleted one reports its
// last version with `deleted` true, although a rewrite must still name 0.
ComputedReply conflict(const Entry* entry) {
  const std::int64_t version = entry != nullptr ? entry->stored.version : 0;
  return error(409, "LIVE_PROFILE_VERSION_CONFLICT",
               {{"server_version", version}, {"deleted", entry != nullptr && entry->deleted}});
}

// The caller holds the mutex, which makes the version check and the store one step. A body that is
// not an object fails the first check.
ComputedReply write(LiveProfilesStandin::State& state, const std::string& id, const json& body) {
  if (!body.contains("expected_version") || !body["expected_version"].is_number_integer()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"expected_version", "required"}}}});
  }
  if (!body.contains("profile") || !body["profile"].is_object()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"profile", "object"}}}});
  }
  const auto expected = body["expected_version"].get<std::int64_t>();
  const auto found = state.entries.find(id);
  Entry* entry = found != state.entries.end() ? &found->second : nullptr;
  const bool exists = entry != nullptr && !entry->deleted;
  // A profile at version 3 must be written with 3; an unknown or deleted one with 0.
  if (expected != (exists ? entry->stored.version : 0)) return conflict(entry);
  // Counts on from a deleted entry too: one deleted at version 3 and written again with 0 is
  // stored as 4, so no version number is used twice for an id.
  const std::int64_t version = (entry != nullptr ? entry->stored.version : 0) + 1;
  json document = body["profile"];
  // Set after copying the body, so any id or version the client put in the profile is overwritten.
  document["profile_id"] = id;
  document["profile_version"] = version;
  // Replaces the whole entry, which also clears the deleted mark.
  state.entries[id] = Entry{{version, document}, false};
  return answer(200, {{"profile", std::move(document)}});
}

ComputedReply remove(LiveProfilesStandin::State& state, const std::string& id, const RecordedRequest& request) {
  const std::string text = query_value(request, "expected_version");
  std::int64_t expected = 0;
  // Text that does not start with a number, or a number too large for 64 bits, leaves an error
  // code and answers 422.
  if (std::from_chars(text.data(), text.data() + text.size(), expected).ec != std::errc() || text.empty()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"expected_version", "required"}}}});
  }
  const auto found = state.entries.find(id);
  // Comes before the version check, so repeating a successful delete answers 404 and not a
  // conflict.
  if (found == state.entries.end() || found->second.deleted) return error(404, "LIVE_PROFILE_NOT_FOUND");
  if (found->second.stored.version != expected) return conflict(&found->second);
  // The version must stay in the map for the next write to count from.
  found->second.deleted = true;
  return answer(200, {{"deleted", true}});
}

}  // namespace

LiveProfilesStandin::LiveProfilesStandin(RouteTable& routes) : state_(std::make_shared<State>()) {
  routes.authed("GET", "/v1/live-profiles", [state = state_](const json&, const RecordedRequest&) {
    std::lock_guard lock(state->mutex);
    json items = json::array();
    for (const auto& [id, entry] : state->entries) {
      if (!entry.deleted) items.push_back({{"profile_id", id}, {"profile_version", entry.stored.version}});
    }
    return answer(200, {{"items", std::move(items)}});
  });
  routes.authed("GET", "/v1/live-profiles/*", [state = state_](const json&, const RecordedRequest& request) {
    const std::optional<std::string> id = profile_id(request);
    std::lock_guard lock(state->mutex);
    // A malformed id becomes `end()`, so it gets the same 404 as an unknown one.
    const auto found = id ? state->entries.find(*id) : state->entries.end();
    if (found == state->entries.end() || found->second.deleted) return error(404, "LIVE_PROFILE_NOT_FOUND");
    return answer(200, {{"profile", found->second.stored.document}});
  });
  routes.authed("PUT", "/v1/live-profiles/*", [state = state_](const json& body, const RecordedRequest& request) {
    const std::optional<std::string> id = profile_id(request);
    // A malformed id is refused before the body is looked at, so it gives 404 even when the body
    // is invalid too.
    if (!id) return error(404, "LIVE_PROFILE_NOT_FOUND");
    std::lock_guard lock(state->mutex);
    return write(*state, *id, body);
  });
  routes.authed("DELETE", "/v1/live-profiles/*", [state = state_](const json&, const RecordedRequest& request) {
    const std::optional<std::string> id = profile_id(request);
    if (!id) return error(404, "LIVE_PROFILE_NOT_FOUND");
    std::lock_guard lock(state->mutex);
    return remove(*state, *id, request);
  });
}

// Copies the entries under the lock, so the result does not change with later requests.
std::map<std::string, StoredProfile> LiveProfilesStandin::profiles() const {
  std::lock_guard lock(state_->mutex);
  std::map<std::string, StoredProfile> out;
  for (const auto& [id, entry] : state_->entries) {
    if (!entry.deleted) out.emplace(id, entry.stored);
  }
  return out;
}

}  // namespace qv::testing::standins
