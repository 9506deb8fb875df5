// platform/cloud/path_segment.hpp - an id placed into a request path as one segment.
//
// Ids come from the UI, from stored rows and from the cloud, so a binding never pastes them into
// its path as given: a `PathSegment` holds the id percent-encoded (every byte but A-Z a-z 0-9
// "-" "." "_" "~" written as %XX), so that "/", "?", "#" and "%" in an id stay inside its segment.
// The empty text, "." and ".." are refused, because no encoding keeps them from naming another
// resource ("/v1/games/" + ".." + "/config" is "/v1/config" once the dots are resolved).
//
// Lives on: any thread (plain value).
// Errors: qv::app::platform::PlatformError (Invalid) from `from`.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "platform/errors/platform_error.hpp"

namespace qv::app::platform::cloud {

class PathSegment {
 public:
  // The id as one segment; fails with PlatformError::Invalid for "", "." and "..".
  [[nodiscard]] static std::expected<PathSegment, PlatformError> from(std::string_view id);

  // The percent-encoded text, ready to follow a "/".
  [[nodiscard]] const std::string& encoded() const noexcept { return encoded_; }

  friend bool operator==(const PathSegment&, const PathSegment&) = default;

 private:
  explicit PathSegment(std::string encoded) : encoded_(std::move(encoded)) {}

  std::string encoded_;
};

}  // namespace qv::app::platform::cloud
