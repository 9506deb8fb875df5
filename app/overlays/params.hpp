// overlays/params.hpp - an overlay's parameters and its resolved sources, as ordered JSON maps.
//
// The same map type that the local API's `OverlayView` holds (qv/local_api/overlay_source.hpp).
//
// Both are maps from a text key to a JSON value, ordered by key in ascending byte order, which is
// the order every check walks them in and the order they are written in.
//
// Lives on: any thread (plain values).
#pragma once

#include "qv/local_api/overlay_source.hpp"

namespace qv::app::overlays {

// Parameter key to value: an overlay's stored or effective parameters.
using ParamMap = local_api::JsonMap;

// Source name to JSON value: a kind's source templates, or the resolved source definitions.
using SourceMap = local_api::JsonMap;

}  // namespace qv::app::overlays
