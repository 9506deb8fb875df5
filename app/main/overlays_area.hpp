// main/overlays_area.hpp - the "overlays" step: the overlay service and its tasks.
//
// In this order: the overlay CDN client (10 s timeout, 4 MiB bodies); the service over the
// settings store, the agent state's flags and, when the local API's state is registered, the
// local API; with a local API, the service is its overlay source, the overlay runtime is
// reconciled once and the "overlays:changed" task starts; the service listens to the agent
// state; the start task (stored list, cached package, a refresh at once and every 900 s); the
// service in the managed state ("OverlayService"), where the overlay commands find it.
//
// Lives on: the shell's main thread (start-up); the service and its tasks on the runtime.
// Errors: `start` answers a text when a service of the same kind was registered.
#pragma once

#include <string>

#include "main/later_areas.hpp"

namespace qv::app::main {

class ServiceOverlays final : public AreaStart {
 public:
  // `cdn_base`: the overlay CDN's base URL, no trailing "/".
  explicit ServiceOverlays(std::string cdn_base) : cdn_base_(std::move(cdn_base)) {}
  std::expected<void, std::string> start(StartupScope& scope) override;

 private:
  std::string cdn_base_;
};

}  // namespace qv::app::main
