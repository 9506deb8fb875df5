// qv/local_api/overlay_source.hpp - resolved overlays, and the port through which the local API reads them.
//
// An `OverlayView` is a stored overlay resolved against the package in use: its effective
// parameters, its row count after the clamp and its sources resolved from the kind's templates.
// The overlay service implements `OverlaySource` and installs it once in the local API state; the
// local API calls it from its own tasks and treats an overlay that `get` does not return as absent.
//
// Lives on: implementations are called from any thread at once and must be safe to share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qv/json/value.hpp"

namespace qv::local_api {

class LocalApiState;

// Text key to JSON value, ordered by key in ascending byte order: an overlay's parameters, or its
// resolved sources by source name.
using JsonMap = std::map<std::string, json::Value, std::less<>>;

struct OverlayView {
  std::uint32_t id = 0;
  std::string kind;
  std::string style;
  std::string title;
  std::uint8_t count = 1;  // 1..10
  std::optional<std::string> accent;
  std::string lang;  // UI language code
  JsonMap params;    // effective parameters
  json::Value pkg;   // {"channel", "source", "version"} of the package in use
  JsonMap sources;   // the kind's sources resolved against `params`
};

class OverlaySource {
 public:
  virtual ~OverlaySource() = default;

  // The resolved overlay with this id, or nothing.
  [[nodiscard]] virtual std::optional<OverlayView> get(std::uint32_t id) const = 0;
  // Every resolved overlay, in list order.
  [[nodiscard]] virtual std::vector<OverlayView> list() const = 0;
};

// Stores the process's one overlay source; a later one is dropped with WARN
// "local_api.overlays.already_set". False when it was dropped. While the slot is empty every
// overlay is absent.
bool set_overlay_source(LocalApiState& state, std::shared_ptr<OverlaySource> source);

}  // namespace qv::local_api
