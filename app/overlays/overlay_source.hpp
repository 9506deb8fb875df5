// overlays/overlay_source.hpp - resolved overlays, and how the local API reads them.
//
// An `OverlayView` is a stored overlay resolved against the package in use: its effective
// parameters, its row count after the clamp and its sources resolved from the kind's templates.
// The overlay service implements `OverlaySource`; the local API calls it from its own tasks and
// treats an overlay that `get` does not return as absent.
//
// Lives on: implementations are called from any thread at once and must be safe to share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "overlays/params.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

struct OverlayView {
  std::uint32_t id = 0;
  std::string kind;
  std::string style;
  std::string title;
  std::uint8_t count = 1;  // 1..10
  std::optional<std::string> accent;
  std::string lang;    // UI language code
  ParamMap params;     // effective parameters
  json::Value pkg;     // {"channel", "source", "version"} of the package in use
  SourceMap sources;   // the kind's sources resolved against `params`
};

class OverlaySource {
 public:
  virtual ~OverlaySource() = default;

  // The resolved overlay with this id, or nothing.
  [[nodiscard]] virtual std::optional<OverlayView> get(std::uint32_t id) const = 0;
  // Every resolved overlay, in list order.
  [[nodiscard]] virtual std::vector<OverlayView> list() const = 0;
};

}  // namespace qv::app::overlays
