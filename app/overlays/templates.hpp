// overlays/templates.hpp - a kind's source templates evaluated against an overlay's parameters.
//
// A template is any JSON value. An object is a template object when "$cfg", "$case" or "$when"
// holds a text (the first of these, in that order, decides):
//   {"$cfg": "duration"}                                  -> params["duration"], or null
//   {"$case": "mode", "cases": {"a": ...}, "default": ...} -> the case named by the parameter
//   {"$when": "gifts", "then": "gift"}                     -> "gift" while the parameter is set
// Every other object and every list is evaluated element by element, and what evaluates to null
// is left out. Evaluation never fails.
//
// Lives on: any thread (pure functions).
#pragma once

#include "overlays/params.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

[[nodiscard]] json::Value resolve_templates(const json::Value& value, const ParamMap& params);

// Each source template evaluated; only sources that become non-empty objects are kept.
[[nodiscard]] SourceMap resolve_sources(const SourceMap& sources, const ParamMap& params);

}  // namespace qv::app::overlays
