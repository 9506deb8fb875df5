// overlays/package_state.hpp - the overlay package in use.
//
// The built-in package is `embedded`; a package taken from the overlay CDN's index (downloaded,
// the built-in manifest named by the index, or the cached copy of either) is `remote`. The
// manifest held here already has the index's disabled kinds removed.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "overlays/manifest.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

enum class PackageSource : std::uint8_t { Embedded, Remote };

// "embedded" or "remote".
[[nodiscard]] std::string_view package_source_text(PackageSource source) noexcept;

struct PackageState {
  std::string version;
  Manifest manifest;
  std::vector<std::string> disabled_kinds;
  std::string channel;  // "stable" or "beta"
  PackageSource source = PackageSource::Embedded;
};

// The package as an overlay view names it: {"channel", "source", "version"}.
[[nodiscard]] json::Value package_tag(const PackageState& package);

}  // namespace qv::app::overlays
