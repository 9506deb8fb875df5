// overlays/builtin_package.cpp - the built-in package in use before any refresh.
#include "overlays/builtin_package.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::app::overlays {
namespace {

// Builds the starting package from the manifest text compiled into the library. Text that is not
// readable JSON, or that `parse_manifest` refuses, is replaced by a manifest holding only schema,
// version and API level, so callers have no error to handle.
Manifest empty_manifest() {
  Manifest manifest;
  manifest.schema = std::string(kManifestSchema);
  manifest.version = std::string(kEmbeddedVersion);
  manifest.requirements.overlay_api = kOverlayApiLevel;
  return manifest;
}

Manifest embedded_manifest() {
  const auto document = json::read_text<json::Value>(embedded_manifest_text());
  if (!document) return empty_manifest();
  auto manifest = parse_manifest(*document);
  if (!manifest) return empty_manifest();
  return std::move(*manifest);
}

}  // namespace

PackageState embedded_package() {
  // Members not assigned here keep their `PackageState` defaults.
  PackageState package;
  package.version = std::string(kEmbeddedVersion);
  package.manifest = embedded_manifest();
  package.channel = "stable";
  package.source = PackageSource::Embedded;
  return package;
}

}  // namespace qv::app::overlays
