// live_profiles/services/cloud_profiles.hpp - the cloud's copy of the live profiles, as the sync
// sees it.
//
// Four calls on "/v1/live-profiles" and the few failure cases the sync acts on. A list answer that
// is no object with an `items` array fails as `Unavailable`; an element that cannot be read (no
// string id, an id no path can carry, a version that is no 64-bit integer) is left out and marks
// the list incomplete, so the sync removes nothing on the strength of it.
//
// Lives on: any thread; implementations serve several calls at once.
// Errors: CloudError.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

struct CloudProfileRef {
  std::string profile_id;
  std::int64_t profile_version = 0;
  friend bool operator==(const CloudProfileRef&, const CloudProfileRef&) = default;
};

struct CloudList {
  std::vector<CloudProfileRef> items;
  bool complete = true;  // false when an element was left out
};

struct CloudProfile {
  json::Value document;
  std::int64_t profile_version = 0;
};

struct CloudError {
  struct Disabled {};
  struct Unavailable {};
  struct NoSession {};
  struct Conflict {
    std::int64_t server_version = 0;
    bool deleted = false;
  };
  struct NotFound {};
  struct Other {
    std::string code;
    json::Value details;
  };
  std::variant<Disabled, Unavailable, NoSession, Conflict, NotFound, Other> value;

  template <class Case>
  [[nodiscard]] bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }
  // Disabled, Unavailable and NoSession end a sync run.
  [[nodiscard]] bool stops_run() const noexcept { return is<Disabled>() || is<Unavailable>() || is<NoSession>(); }
};

// "COMMON_FEATURE_DISABLED", "NETWORK", "AUTH_TOKEN_INVALID", "LIVE_PROFILE_VERSION_CONFLICT",
// "LIVE_PROFILE_NOT_FOUND", or the code of `Other`.
[[nodiscard]] std::string cloud_error_code(const CloudError& error);

template <class T>
using CloudResult = boost::asio::awaitable<std::expected<T, CloudError>>;

class CloudProfiles {
 public:
  virtual ~CloudProfiles() = default;
  [[nodiscard]] virtual CloudResult<CloudList> list() = 0;
  [[nodiscard]] virtual CloudResult<CloudProfile> get(std::string profile_id) = 0;
  // The profile as the server stored it.
  [[nodiscard]] virtual CloudResult<CloudProfile> put(std::string profile_id, std::int64_t expected_version,
                                                      json::Value document) = 0;
  [[nodiscard]] virtual CloudResult<void> remove(std::string profile_id, std::int64_t expected_version) = 0;
};

}  // namespace qv::app::live_profiles
