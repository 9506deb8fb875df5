// updates/services/policy_source.hpp - where the cloud's update policy is read from.
//
// `fetch` reads {"min_supported_version": text, "latest_version": text (optional)}; other keys
// are ignored, a missing minimum or a repeated key makes the body unreadable (`server`).
//
// Lives on: any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/json/shape.hpp"
#include "qv/updates_core/update_state.hpp"

namespace qv::app::updates {

struct PolicyBody {
  std::string min_supported_version;
  std::optional<std::string> latest_version;

  friend bool operator==(const PolicyBody&, const PolicyBody&) = default;
};

constexpr auto json_shape(std::type_identity<PolicyBody>) {
  return json::record<PolicyBody>("PolicyBody", json::field("min_supported_version", &PolicyBody::min_supported_version),
                                  json::field("latest_version", &PolicyBody::latest_version));
}

using PolicyResult = std::expected<PolicyBody, updates_core::UpdateFailure>;

class PolicySource {
 public:
  virtual ~PolicySource() = default;
  [[nodiscard]] virtual boost::asio::awaitable<PolicyResult> fetch() = 0;
};

}  // namespace qv::app::updates
