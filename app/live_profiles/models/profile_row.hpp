// live_profiles/models/profile_row.hpp - one row of the local copy of the live profiles.
//
// `dirty`: a local change waits to be uploaded. `deleted`: a tombstone whose cloud deletion is
// pending (always dirty too). `profile_version` is the server version the document is based on
// and `server_version` the last server version this computer knows; 0 means never uploaded.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>

#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

struct ProfileRow {
  std::string profile_id;
  json::Value doc;  // null when the stored text is not JSON
  std::int64_t profile_version = 0;
  std::int64_t server_version = 0;
  std::int64_t updated_at_ms = 0;
  bool dirty = false;
  bool deleted = false;

  friend bool operator==(const ProfileRow&, const ProfileRow&) = default;
};

}  // namespace qv::app::live_profiles
