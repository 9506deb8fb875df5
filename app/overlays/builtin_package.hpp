// overlays/builtin_package.hpp - the overlay package built into the agent (version "1.2.2").
//
// The package is authored as data under app/overlays/builtin/ (see its README.md): package.json,
// one file per kind and styles.json. At build time tools/assemble_manifest.cpp joins them into one
// manifest document, which is compiled into the library as a text; the same document is what the
// overlay page reads as "manifest.json". The test suite reads it with `parse_manifest`, so a
// package that does not pass the reader fails the build's tests.
//
// Lives on: any thread (immutable data, pure functions).
#pragma once

#include <string_view>

#include "overlays/package_state.hpp"

namespace qv::app::overlays {

inline constexpr std::string_view kEmbeddedVersion = "1.2.2";

// The built-in manifest document as compact JSON text (UTF-8).
[[nodiscard]] std::string_view embedded_manifest_text() noexcept;

// The built-in package: the built-in manifest read by `parse_manifest`, no disabled kinds, the
// "stable" channel, source embedded. Should the document not parse, the manifest is an empty one
// of the same schema, version and API level.
[[nodiscard]] PackageState embedded_package();

}  // namespace qv::app::overlays
