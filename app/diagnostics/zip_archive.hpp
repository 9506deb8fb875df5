// diagnostics/zip_archive.hpp - a zip archive built in memory.
//
// The entries are deflated and stored in the given order with the given modification time; names
// are marked as UTF-8. Nothing touches the file system: the caller writes the bytes.
//
// Lives on: any thread (pure function over its arguments; libzip state is local to the call).
// Errors: the archive writer's error text.
#pragma once

#include <ctime>
#include <expected>
#include <span>
#include <string>

#include "diagnostics/bundle_entry.hpp"

namespace qv::app::diagnostics {

[[nodiscard]] std::expected<std::string, std::string> zip_in_memory(std::span<const BundleEntry> entries,
                                                                    std::time_t modified);

}  // namespace qv::app::diagnostics
