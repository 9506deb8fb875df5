// qv/json/json.hpp - the JSON component: strict reading into typed records, and writing them.
//
// Records and enumerations declare their JSON shape once (see shape.hpp for the pattern). Then:
//
//   auto badges = qv::json::read_text<Badges>(R"({"moderator": true, "note": null})");
//   if (!badges) return fail(badges.error().message);   // "missing field `moderator`", ...
//   qv::json::OrderedValue out = qv::json::write(*badges); // {"moderator":true,"fan_club_level":0,"note":null}
//   std::string text = qv::json::to_text(out);
//   auto sorted = qv::json::to_value(*badges);            // Value: keys in ascending byte order
//
// `read_text<Value>(text)` is the safe way to parse a text into a Value (depth-capped, syntax
// errors as values; a repeated key keeps its last value). Custom readers see input as a
// `NodeView` and build their errors with error_text.hpp.
//
// Lives on: any thread (pure functions over values).
// Errors: qv::json::ReadError (reading), std::string (to_value).
#pragma once

#include "qv/json/error.hpp"       // IWYU pragma: export
#include "qv/json/error_text.hpp"  // IWYU pragma: export
#include "qv/json/node.hpp"        // IWYU pragma: export
#include "qv/json/node_view.hpp"   // IWYU pragma: export
#include "qv/json/shape.hpp"       // IWYU pragma: export
#include "qv/json/strict_reader.hpp"  // IWYU pragma: export
#include "qv/json/value.hpp"       // IWYU pragma: export
#include "qv/json/writer.hpp"      // IWYU pragma: export
