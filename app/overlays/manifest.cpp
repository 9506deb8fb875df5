// overlays/manifest.cpp - reading and checking a package manifest.
#include "overlays/manifest.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "qv/json/strict_reader.hpp"

namespace qv::app::overlays {
namespace {

// Turns a JSON document into a Manifest, then applies the checks that span several fields or
// records. Each check returns on failure with an error built by invalid, so a caller gets either a
// checked manifest or a single error. The sorted id list made for the duplicate test also serves
// to look up the kinds that designs name.
Error invalid(std::string text) { return {Code::ManifestInvalid, std::move(text)}; }

}  // namespace

std::expected<Manifest, Error> parse_manifest(const json::Value& document) {
  auto read = json::read_value<Manifest>(document);
  if (!read) return std::unexpected(invalid(fmt::format("manifest: {}", read.error().message)));
  Manifest& manifest = *read;

  if (manifest.schema != kManifestSchema) {
    return std::unexpected(invalid(fmt::format("manifest: schema {}", manifest.schema)));
  }
  // Lower levels pass: with kOverlayApiLevel at 2, a package asking for 0, 1 or 2 is accepted and
  // 3 is refused.
  if (manifest.requirements.overlay_api > kOverlayApiLevel) {
    return std::unexpected(invalid(fmt::format("manifest: pide overlay_api {}", manifest.requirements.overlay_api)));
  }

  // These views point into manifest.kinds, which must stay unchanged while ids is in use.
  std::vector<std::string_view> ids;
  ids.reserve(manifest.kinds.size());
  for (const Kind& kind : manifest.kinds) ids.emplace_back(kind.id);
  // Sorting puts equal ids side by side for adjacent_find, and binary_search below needs the same
  // order.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
    return std::unexpected(invalid("manifest: kind repetido"));
  }

  for (const Style& style : manifest.styles) {
    for (const std::string& kind : style.kinds) {
      if (!std::binary_search(ids.begin(), ids.end(), std::string_view(kind))) {
        return std::unexpected(invalid(fmt::format("manifest: el diseño {} nombra un kind que no existe", style.id)));
      }
    }
  }

  // Every user of the row bounds clamps into min..max, which needs min <= max.
  for (const Kind& kind : manifest.kinds) {
    if (kind.count && kind.count->min > kind.count->max) {
      return std::unexpected(
          invalid(fmt::format("manifest: el kind {} tiene count.min mayor que count.max", kind.id)));
    }
  }
  // manifest is a reference into read, so without the move the whole manifest would be copied.
  return std::move(manifest);
}

// The pointer refers into the caller's vector and lasts only while that vector is unchanged.
const Kind* find_kind(const std::vector<Kind>& kinds, std::string_view id) noexcept {
  for (const Kind& kind : kinds) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

}  // namespace qv::app::overlays
