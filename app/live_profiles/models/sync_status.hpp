// live_profiles/models/sync_status.hpp - what the last profile sync run found.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::live_profiles {

// Plain records that describe a profile sync, with shapes that map them to JSON. The shapes nest:
// the status record holds a mode and a list of conflicts, and each of those is written through its
// own shape. JSON names are string literals here, so renaming a C++ member leaves the JSON as it
// was, while editing a literal changes it for whoever reads it.
enum class SyncMode { Idle, Cloud, LocalOnly, Offline };

constexpr auto json_shape(std::type_identity<SyncMode>) {
  return json::enumeration<SyncMode>({{"idle", SyncMode::Idle},
                                      {"cloud", SyncMode::Cloud},
                                      {"local_only", SyncMode::LocalOnly},
                                      {"offline", SyncMode::Offline}});
}

struct SyncConflict {
  std::string profile_id;
  std::string copy_id;
  std::string copy_name;
  friend bool operator==(const SyncConflict&, const SyncConflict&) = default;
};

constexpr auto json_shape(std::type_identity<SyncConflict>) {
  return json::record<SyncConflict>("SyncConflict", json::field("profile_id", &SyncConflict::profile_id),
                                    json::field("copy_id", &SyncConflict::copy_id),
                                    json::field("copy_name", &SyncConflict::copy_name));
}

// A default-built status is idle, with no sync time, no error, a pending count of 0 and no
// conflicts.
struct ProfileSyncStatus {
  SyncMode mode = SyncMode::Idle;
  std::optional<std::int64_t> last_sync_ms;
  std::optional<std::string> last_error;
  std::optional<std::string> last_error_profile;
  std::int64_t pending = 0;
  std::vector<SyncConflict> conflicts;
  // Compares member by member and the conflicts in order, so the same conflicts listed in another
  // order make two statuses unequal.
  friend bool operator==(const ProfileSyncStatus&, const ProfileSyncStatus&) = default;
};

constexpr auto json_shape(std::type_identity<ProfileSyncStatus>) {
  using S = ProfileSyncStatus;
  return json::record<S>("ProfileSyncStatus", json::field("mode", &S::mode),
                         json::field("last_sync_ms", &S::last_sync_ms), json::field("last_error", &S::last_error),
                         json::field("last_error_profile", &S::last_error_profile),
                         json::field("pending", &S::pending), json::field("conflicts", &S::conflicts));
}

}  // namespace qv::app::live_profiles
