// overlays/resolve.hpp - stored overlays resolved against the package, and the configuration view.
//
// `resolve_overlay` turns a stored overlay into the `OverlayView` the local API serves: nothing
// when its kind is not in the package or its resolved sources do not pass `check`; the design is
// not tested. `overlay_config_view` is the one document the overlay editor reads: the flag, the
// local API port (17920 without one), every stored overlay, the package in use with its whole
// manifest, and the overlay CDN base, each object in its declared key order.
//
// Lives on: any thread (pure functions over copies).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "overlays/overlay.hpp"
#include "overlays/package_state.hpp"
#include "overlays/ports.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

class OverlayService;

[[nodiscard]] std::optional<OverlayView> resolve_overlay(const Overlay& overlay, const PackageState& package,
                                                         const std::string& lang, const SourcesCheck& check);

// The kind ids of the built-in manifest document, in document order.
[[nodiscard]] std::vector<std::string> embedded_kind_ids();

// The overlay list as the view writes it: "id", "name", "kind", "style", "title", "count",
// "accent", "params".
[[nodiscard]] json::OrderedValue overlay_item_json(const Overlay& overlay);

// The manifest as the view writes it (disabled kinds already removed).
[[nodiscard]] json::OrderedValue manifest_view(const Manifest& manifest);

[[nodiscard]] json::OrderedValue overlay_config_view(const OverlayService& service);

}  // namespace qv::app::overlays
