// overlays/params.hpp - an overlay's parameters and its resolved sources, as ordered JSON maps.
//
// Both are maps from a text key to a JSON value, ordered by key in ascending byte order, which is
// the order every check walks them in and the order they are written in.
//
// Lives on: any thread (plain values).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "qv/json/value.hpp"

namespace qv::app::overlays {

// Parameter key to value: an overlay's stored or effective parameters.
using ParamMap = std::map<std::string, json::Value, std::less<>>;

// Source name to JSON value: a kind's source templates, or the resolved source definitions.
using SourceMap = std::map<std::string, json::Value, std::less<>>;

}  // namespace qv::app::overlays
