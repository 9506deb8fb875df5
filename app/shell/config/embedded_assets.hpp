// shell/config/embedded_assets.hpp - the web UI's files compiled into the program.
//
// The table is generated at build time from the folder that the CMake cache variable
// QV_UI_ASSETS_DIR names; left empty, that is ui/dist when it holds an index.html, otherwise the
// program's own start page (app/shell/config/start_page). Every file is brotli-compressed and
// decompressed only when the web view asks for it. The table always holds "/index.html".
//
// Lives on: any thread (immutable, static storage).
#pragma once

#include <span>

#include "shell/config/embedded_file.hpp"

namespace qv::app::shell_config {

// Sorted by key.
[[nodiscard]] std::span<const EmbeddedFile> embedded_ui_files();

}  // namespace qv::app::shell_config
