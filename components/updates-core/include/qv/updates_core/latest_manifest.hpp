// qv/updates_core/latest_manifest.hpp - the release manifest the scheduler probes.
//
//   {"version": "0.1.45000", ...}
//
// `version` is a required text (any text: a version that does not parse counts as nothing newer
// for the caller); other keys are skipped; a repeated `version`, or anything that is not such an
// object, makes the body undecodable.
//
// Lives on: any thread (pure function).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::updates_core {

struct LatestManifest {
  std::string version;
};

[[nodiscard]] std::optional<LatestManifest> read_latest_manifest(std::string_view body);

}  // namespace qv::updates_core
