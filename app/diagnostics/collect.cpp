// diagnostics/collect.cpp - the export's steps in order, file work on the blocking pool.
#include "diagnostics/collect.hpp"

#include <exception>

#include "diagnostics/bundle.hpp"
#include "diagnostics/database_facts.hpp"
#include "diagnostics/documents.hpp"
#include "diagnostics/system_info.hpp"
#include "problems/problem_center.hpp"
#include "qv/log/log.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::diagnostics {
namespace {

// Runs one diagnostics export as a coroutine: it fills a snapshot from the probe, the sources, the
// problem center and the database, turns it into documents and hands these to the bundle writer on
// the blocking pool. The steps run one after another, and the first error returned ends the export
// before any archive is written. Two thin wrappers add failure logging for callers that need it,
// one passing the outcome on and one dropping it.
constexpr log::Target kLog{"diagnostics"};

void log_failure(const std::expected<ExportResult, platform::PlatformError>& outcome) {
  if (!outcome) kLog.error("diagnostics.export_failed", {{"error", outcome.error().display()}});
}

// Everything but the system facts and the store, which `collect_diagnostics` reads itself.
boost::asio::awaitable<std::expected<void, platform::PlatformError>> read_sources(StateSources& sources,
                                                                                  StateSnapshot& snapshot) {
  // On an early return the snapshot stays partly filled; the caller gives it up together with the
  // error.
  std::expected<PreferencesFacts, platform::PlatformError> preferences = co_await sources.preferences();
  if (!preferences) co_return std::unexpected(preferences.error());
  std::expected<std::uint16_t, platform::PlatformError> port = co_await sources.local_api_port();
  if (!port) co_return std::unexpected(port.error());
  // Autostart is the one source here whose read failure is replaced by a value; a failed read of
  // the preferences, the port or the stored session row ends the export.
  snapshot.settings = {*port, sources.autostart_enabled().value_or(false), std::move(*preferences)};
  snapshot.connectivity = sources.connectivity();
  // Two layers: the outer one is a failed read and ends the export, while an empty inner optional
  // is a valid answer and goes into the snapshot as it is.
  std::expected<std::optional<std::int64_t>, platform::PlatformError> refresh =
      co_await sources.stored_refresh_expires_at_ms();
  if (!refresh) co_return std::unexpected(refresh.error());
  snapshot.refresh_expires_at_ms = *refresh;
  snapshot.session = sources.session();
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace

// `output_dir` is taken by value so that it lives in the coroutine's frame across every
// suspension; `context` is only referred to.
boost::asio::awaitable<std::expected<ExportResult, platform::PlatformError>> collect_diagnostics(
    const DiagnosticsContext& context, std::filesystem::path output_dir) {
  StateSnapshot snapshot;
  SystemProbe& probe = context.probe;
  snapshot.system = co_await context.runtime.run_blocking([&probe] { return system_info(probe); });
  std::expected<void, platform::PlatformError> sources = co_await read_sources(context.sources, snapshot);
  if (!sources) co_return std::unexpected(sources.error());
  snapshot.problems = context.problems.snapshot();
  std::expected<DatabaseFacts, platform::PlatformError> database =
      co_await read_database_facts(context.database, context.runtime);
  if (!database) co_return std::unexpected(database.error());
  snapshot.database = std::move(*database);

  BundleRequest request;
  request.output_dir = std::move(output_dir);
  request.logs_dir = context.app_dir / "logs";
  // The same folders serve the documents below and the log copies in the bundle, so both have the
  // same paths replaced.
  request.folders = log::UserFolders::from_environment();
  request.agent_version = context.agent_version;
  request.now_ms = context.now_ms;
  std::expected<std::vector<BundleEntry>, platform::PlatformError> documents =
      build_documents(snapshot, log::PathRedactor(request.folders));
  if (!documents) co_return std::unexpected(documents.error());
  request.documents = std::move(*documents);

  std::expected<ExportResult, platform::PlatformError> written =
      co_await context.runtime.run_blocking([&request]() -> std::expected<ExportResult, platform::PlatformError> {
        // Standard exceptions thrown during the file work become Io errors here, so callers meet
        // them as an ordinary failed outcome.
        try {
          return write_diagnostics_bundle(request);
        } catch (const std::exception& error) {
          return std::unexpected(platform::PlatformError::io(error.what()));
        }
      });
  if (!written) co_return std::unexpected(written.error());
  // Only the logged path is redacted; the returned result keeps the real one, which the caller
  // needs to find the file.
  kLog.info("diagnostics.exported",
            {{"path", log::to_redacted_string(written->path)}, {"size_bytes", written->size_bytes}});
  co_return written;
}

boost::asio::awaitable<std::expected<ExportResult, platform::PlatformError>> export_diagnostics_for_flag(
    const DiagnosticsContext& context, std::filesystem::path output_dir) {
  std::expected<ExportResult, platform::PlatformError> outcome =
      co_await collect_diagnostics(context, std::move(output_dir));
  log_failure(outcome);
  co_return outcome;
}

// Nobody receives an outcome from this task, so the log line is the only trace of a failure.
boost::asio::awaitable<void> export_diagnostics_task(const DiagnosticsContext& context,
                                                     std::filesystem::path output_dir) {
  const std::expected<ExportResult, platform::PlatformError> outcome =
      co_await collect_diagnostics(context, std::move(output_dir));
  log_failure(outcome);
}

int export_exit_status(const std::expected<ExportResult, platform::PlatformError>& outcome) noexcept {
  return outcome ? 0 : 1;
}

}  // namespace qv::app::diagnostics
