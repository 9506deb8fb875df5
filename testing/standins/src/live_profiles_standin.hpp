// standins/live_profiles_standin.hpp - the cloud's copy of the user's live profiles.
//
// "/v1/live-profiles" lists {items:[{profile_id, profile_version}]}; GET, PUT and DELETE of
// "/v1/live-profiles/{id}" read, write and remove one profile with the cloud's optimistic
// versions: a write names the version it was based on (`expected_version`, 0 for a new profile)
// and is stored at the next version, the document's `profile_id` and `profile_version` set by
// the server; a write or delete based on another version answers 409
// "LIVE_PROFILE_VERSION_CONFLICT" with details {server_version, deleted}; an unknown or deleted
// profile answers 404 "LIVE_PROFILE_NOT_FOUND". A deleted profile is written anew from version 0
// and keeps counting its versions.
//
// Lives on: the FakeCloud's server thread; `profiles` from any thread (the state has a mutex).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "route_kit.hpp"

namespace qv::testing::standins {

struct StoredProfile {
  std::int64_t version = 0;
  json document;
};

class LiveProfilesStandin {
 public:
  explicit LiveProfilesStandin(RouteTable& routes);

  // The profiles the cloud holds now, by id.
  [[nodiscard]] std::map<std::string, StoredProfile> profiles() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::testing::standins
