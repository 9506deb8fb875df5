// overlays/overlay_images.hpp - the overlay page's pictures (kind icons and decorations), drawn as
// SVG under app/overlays/art/ and turned into WebP at build time.
//
// Lives on: any thread (immutable data).
#pragma once

#include <span>
#include <string_view>

namespace qv::app::overlays {

struct OverlayImage {
  std::string_view path;   // "img/<name>.webp", as the page asks for it under the assets folder
  std::string_view bytes;  // the WebP file
};

[[nodiscard]] std::span<const OverlayImage> overlay_images();

}  // namespace qv::app::overlays
