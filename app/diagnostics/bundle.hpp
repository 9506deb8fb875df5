// diagnostics/bundle.hpp - writing the diagnostics bundle: one zip archive in the output folder.
//
// Archive order: "manifest.json", the six state documents, then up to three log copies named
// "logs/<file name>" (see log_copies.hpp). The manifest is {"format": 1, "created_at_ms",
// "agent_version", "files": [every other entry's name, in archive order]}, pretty-printed like
// the documents. The whole archive is built in memory first.
//
// The file is "quorvane-diagnostics-<local %Y%m%d-%H%M%S>.zip", of the same instant as
// `created_at_ms`. It is written to "<name>.part" with permissions 0600 and renamed into place
// only when complete, so a failed export leaves nothing under the final name. An existing file is
// never replaced: when the name is taken (an export earlier in the same second), the next free
// name of "<stem>-2.zip", "<stem>-3.zip", ... is used.
//
// Lives on: the blocking pool (all of it is file work).
// Errors: platform::PlatformError: Io (creating the folder, reading a taken log file, writing the
// archive), Invalid (a document that cannot be written as JSON).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/bundle_entry.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::diagnostics {

inline constexpr std::string_view kBundlePrefix = "quorvane-diagnostics-";

struct BundleRequest {
  std::filesystem::path output_dir;      // created with its parents when missing
  std::vector<BundleEntry> documents;    // the six state documents, in archive order
  std::filesystem::path logs_dir;        // the agent's "logs" folder
  log::UserFolders folders;              // replaced in every log line
  std::string agent_version;             // "0.1.44153"
  std::function<std::int64_t()> now_ms;  // wall clock, Unix milliseconds; read once
};

[[nodiscard]] std::expected<ExportResult, platform::PlatformError> write_diagnostics_bundle(
    const BundleRequest& request);

// "quorvane-diagnostics-20240504-101500": the prefix and the local date and time of `unix_ms`.
[[nodiscard]] std::string bundle_stem(std::int64_t unix_ms);

}  // namespace qv::app::diagnostics
