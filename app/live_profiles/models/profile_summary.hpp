// live_profiles/models/profile_summary.hpp - what the profile list and the editor show of a row.
//
// A summary reads the document leniently: a name that is no string is "", only string games count,
// `rules` is the length of the rules array, and input counts as enabled only for a true "enabled".
// A detail is the stored document followed by the summary's keys.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "live_profiles/models/profile_row.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

struct ProfileSummary {
  std::string profile_id;
  std::string name;
  std::vector<std::string> games;
  std::int64_t profile_version = 0;
  std::int64_t server_version = 0;
  bool dirty = false;
  std::int64_t updated_at_ms = 0;
  std::int64_t rules = 0;
  bool input_enabled = false;

  friend bool operator==(const ProfileSummary&, const ProfileSummary&) = default;
};

constexpr auto json_shape(std::type_identity<ProfileSummary>) {
  using S = ProfileSummary;
  return json::record<S>("ProfileSummary", json::field("profile_id", &S::profile_id), json::field("name", &S::name),
                         json::field("games", &S::games), json::field("profile_version", &S::profile_version),
                         json::field("server_version", &S::server_version), json::field("dirty", &S::dirty),
                         json::field("updated_at_ms", &S::updated_at_ms), json::field("rules", &S::rules),
                         json::field("input_enabled", &S::input_enabled));
}

// A summary with the whole document.
struct ProfileDetail {
  json::Value profile;
  ProfileSummary summary;
};

[[nodiscard]] ProfileSummary summary_of(const ProfileRow& row);
// The document's string games, in order.
[[nodiscard]] std::vector<std::string> games_of(const json::Value& document);
// The document's name when it is a string, else "".
[[nodiscard]] std::string name_of(const json::Value& document);
[[nodiscard]] ProfileDetail detail_of(const ProfileRow& row);
// {"profile": document, then the summary's keys in order}.
[[nodiscard]] json::OrderedValue detail_json(const ProfileDetail& detail);

}  // namespace qv::app::live_profiles
