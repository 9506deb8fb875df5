// qv/updates_core/required_version.hpp - the minimum version named by an HTTP 426 answer's body.
//
// The body must be exactly one JSON value (white space around it allowed, nesting up to 128
// levels): {"error": {"code": "AGENT_UPDATE_REQUIRED", "details": {"min_supported_version": "0.2.0"}}},
// other members ignored. The version is read with `parse_version`, so 0.0.0 counts as none.
//
// Lives on: any thread (pure function).
#pragma once

#include <optional>
#include <string_view>

#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

[[nodiscard]] std::optional<Version> required_version_from_body(std::string_view body);

}  // namespace qv::updates_core
