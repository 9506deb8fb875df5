// qv/updates_core/latest_manifest.cpp - the manifest's strict reader.
#include "qv/updates_core/latest_manifest.hpp"

#include "qv/json/json.hpp"

namespace qv::updates_core {

// Binds the JSON key "version" to its member, the shape read_latest_manifest reads a body through;
// when reading fails, the reason is dropped and the caller gets an empty optional.
constexpr auto json_shape(std::type_identity<LatestManifest>) {
  return json::record<LatestManifest>("LatestManifest", json::field("version", &LatestManifest::version));
}

std::optional<LatestManifest> read_latest_manifest(std::string_view body) {
  auto manifest = json::read_text<LatestManifest>(body);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

}  // namespace qv::updates_core
