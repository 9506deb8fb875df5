// diagnostics/collect.hpp - one diagnostics export, from the state of the agent to the archive.
//
// `collect_diagnostics` takes, in this order: the system facts (on the blocking pool), the
// preferences, the local API port and the autostart state (false when it cannot be read), the
// connectivity status and last failure, the stored session row and the session state, the active
// problems, the store's facts; then writes the bundle (bundle.hpp) on the blocking pool and logs
// "diagnostics.exported" {path (user folders replaced), size_bytes}. Exports are not queued
// against each other; two at once end in two archives with distinct names.
//
// The command-line export ("--export-diagnostics <folder>") uses `export_diagnostics_for_flag`,
// which also logs "diagnostics.export_failed" {error} on failure; the process entry then ends
// with `export_exit_status` of the outcome, so a failed export is seen as one (status 1). A later
// launch's flag reaches the running instance, which runs `export_diagnostics_task` and goes on.
//
// Lives on: the awaiting task; `context` and everything it refers to must outlive the awaitable.
// Errors: platform::PlatformError from the sources, the store (Storage) and the file work (Io).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "diagnostics/bundle_entry.hpp"
#include "diagnostics/state_sources.hpp"
#include "diagnostics/system_probe.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"

namespace qv::app::problems {
class ProblemCenter;
}

namespace qv::app::diagnostics {

struct DiagnosticsContext {
  async::Runtime& runtime;
  SystemProbe& probe;
  StateSources& sources;
  const problems::ProblemCenter& problems;
  const db::Database& database;
  std::filesystem::path app_dir;         // holds "data" and "logs"
  std::string agent_version;             // "0.1.44153"
  std::function<std::int64_t()> now_ms;  // wall clock, Unix milliseconds
};

[[nodiscard]] boost::asio::awaitable<std::expected<ExportResult, platform::PlatformError>> collect_diagnostics(
    const DiagnosticsContext& context, std::filesystem::path output_dir);

[[nodiscard]] boost::asio::awaitable<std::expected<ExportResult, platform::PlatformError>> export_diagnostics_for_flag(
    const DiagnosticsContext& context, std::filesystem::path output_dir);

[[nodiscard]] boost::asio::awaitable<void> export_diagnostics_task(const DiagnosticsContext& context,
                                                                   std::filesystem::path output_dir);

// 0 after a successful export, 1 after a failed one.
[[nodiscard]] int export_exit_status(const std::expected<ExportResult, platform::PlatformError>& outcome) noexcept;

}  // namespace qv::app::diagnostics
