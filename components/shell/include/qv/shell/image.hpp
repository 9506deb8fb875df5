// qv/shell/image.hpp - an image the shell hands to the desktop: a window or tray icon.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <vector>

namespace qv::shell {

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows top to bottom; `rgba` holds
// width x height x 4 bytes.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace qv::shell
