// overlays/json_equality.hpp - equality of two JSON values as written.
//
// Two values are equal when they have the same JSON type and the same content: numbers written
// with a fraction or an exponent never equal integers (1.0 differs from 1), arrays compare element
// by element and objects key by key. nlohmann's own operator== treats 1 and 1.0 as equal, which
// the conditions of a package must not.
//
// Lives on: any thread (pure function).
#pragma once

#include "qv/json/value.hpp"

namespace qv::app::overlays {

[[nodiscard]] bool same_json(const json::Value& a, const json::Value& b) noexcept;

}  // namespace qv::app::overlays
