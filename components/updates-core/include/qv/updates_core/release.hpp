// qv/updates_core/release.hpp - a release offered by the release endpoint.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::updates_core {

struct ReleaseInfo {
  std::string version;
  std::string download_url;
  std::string signature;                // Base64 of the package's minisign signature file
  std::optional<std::string> pub_date;  // UTC RFC 3339 with milliseconds and "Z"

  friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

// Where a check came from; log fields print "Manual" or "Auto".
enum class CheckOrigin : std::uint8_t { Manual, Auto };

}  // namespace qv::updates_core
