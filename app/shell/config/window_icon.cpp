// shell/config/window_icon.cpp - drawing the window icon from distances, one pixel at a time.
#include "shell/config/window_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qv::app::shell_config {
namespace {

struct Colour {
  double r;
  double g;
  double b;
};

constexpr Colour kBackground{0x16, 0x11, 0x0b};
constexpr Colour kGoldLight{0xff, 0xe0, 0x8a};
constexpr Colour kGoldDeep{0xe3, 0xa9, 0x3b};

constexpr double kCentre = kWindowIconSide / 2.0;
constexpr double kDiscRadius = kCentre;
constexpr double kRingRadius = 9.0;
constexpr double kRingHalfWidth = 2.6;
constexpr double kTailHalfWidth = 2.2;
constexpr double kTailStart = 21.0;  // both coordinates; the tail runs along the diagonal
constexpr double kTailEnd = 27.0;

// How much of a pixel lies inside a shape, from the signed distance of its centre to the edge
// (negative inside): a one-pixel ramp across the edge.
double coverage(double signed_distance) { return std::clamp(0.5 - signed_distance, 0.0, 1.0); }

double distance_to_tail(double x, double y) {
  const double along = std::clamp((x - kTailStart + y - kTailStart) / 2.0, 0.0, kTailEnd - kTailStart);
  return std::hypot(x - (kTailStart + along), y - (kTailStart + along));
}

double mix(double from, double to, double amount) { return from + (to - from) * amount; }

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

}  // namespace

// The shapes are laid out on the 32-unit grid; `scale` output pixels make one unit, so every
// edge keeps a one-pixel ramp at any size.
qv::shell::RgbaImage window_icon(int side) {
  side = std::max(side, 1);
  const double scale = static_cast<double>(side) / kWindowIconSide;
  qv::shell::RgbaImage image{side, side, {}};
  image.rgba.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const double x = (column + 0.5) / scale;
      const double y = (row + 0.5) / scale;
      const double from_centre = std::hypot(x - kCentre, y - kCentre);
      const double disc = coverage((from_centre - kDiscRadius) * scale);
      const double ring = coverage((std::abs(from_centre - kRingRadius) - kRingHalfWidth) * scale);
      const double tail = coverage((distance_to_tail(x, y) - kTailHalfWidth) * scale);
      const double gold = std::max(ring, tail);
      const double shade = y / kWindowIconSide;  // light gold at the top, deep gold at the bottom
      const Colour ink{mix(kGoldLight.r, kGoldDeep.r, shade), mix(kGoldLight.g, kGoldDeep.g, shade),
                       mix(kGoldLight.b, kGoldDeep.b, shade)};
      const std::size_t at =
          (static_cast<std::size_t>(row) * static_cast<std::size_t>(side) + static_cast<std::size_t>(column)) * 4;
      image.rgba[at] = channel(mix(kBackground.r, ink.r, gold));
      image.rgba[at + 1] = channel(mix(kBackground.g, ink.g, gold));
      image.rgba[at + 2] = channel(mix(kBackground.b, ink.b, gold));
      image.rgba[at + 3] = channel(255.0 * std::max(disc, gold));
    }
  }
  return image;
}

}  // namespace qv::app::shell_config
