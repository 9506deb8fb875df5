// local_api/overlay_source.cpp - the install-once slot of the overlay source.
#include "qv/local_api/overlay_source.hpp"

#include <utility>

#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

constexpr log::Target kLog{"local_api"};

}  // namespace

bool set_overlay_source(LocalApiState& state, std::shared_ptr<OverlaySource> source) {
  if (state.overlay_source.set(std::move(source))) return true;
  kLog.warn("local_api.overlays.already_set");
  return false;
}

}  // namespace qv::local_api
