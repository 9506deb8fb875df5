// local_api/web_files.hpp - the files the local API serves: the overlay client's and the harness's.
//
// Both folders are embedded in the program at build time (app/overlays/web and
// components/local-api/harness, brotli-compressed) and decompressed once into the tables that
// the local API state holds. The overlay table also carries "manifest.json", the built-in overlay
// package's manifest as assembled at build time.
//
// Lives on: any thread (the tables are immutable).
#pragma once

#include <memory>
#include <span>

#include "qv/local_api/asset_files.hpp"
#include "shell/config/embedded_file.hpp"

namespace qv::app::local_api {

using EmbeddedFile = shell_config::EmbeddedFile;

// The generated tables, sorted by key ("/index.html").
[[nodiscard]] std::span<const EmbeddedFile> embedded_overlay_files();
[[nodiscard]] std::span<const EmbeddedFile> embedded_harness_files();

// The tables with their keys without the leading "/" and their bytes decompressed.
[[nodiscard]] std::shared_ptr<const qv::local_api::AssetFiles> overlay_web_files();
[[nodiscard]] std::shared_ptr<const qv::local_api::AssetFiles> harness_web_files();

}  // namespace qv::app::local_api
