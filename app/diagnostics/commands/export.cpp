// diagnostics/commands/export.cpp - an export into Downloads, then the file shown.
#include "diagnostics/commands/export.hpp"

#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::diagnostics {
namespace {

// Resolves the Downloads folder, runs the export into it and asks the opener to show the archive,
// turning platform errors into command errors on the way out.
constexpr log::Target kLog{"diagnostics"};

}  // namespace

boost::asio::awaitable<std::expected<ExportSummary, platform::CommandError>> diagnostics_export(
    const DiagnosticsContext& context, DownloadsFolder& downloads, FileOpener& opener) {
  const std::optional<std::filesystem::path> folder = downloads.downloads_dir();
  if (!folder) {
    co_return std::unexpected(
        platform::command_error_from_platform(platform::PlatformError::io("no se encontró la carpeta personal")));
  }
  // This call does not log its own failures; here they are passed to the conversion instead.
  std::expected<ExportResult, platform::PlatformError> exported = co_await collect_diagnostics(context, *folder);
  if (!exported) co_return std::unexpected(platform::command_error_from_platform(std::move(exported.error())));
  std::expected<void, std::string> revealed = opener.reveal_path(exported->path);
  // The archive is already complete at this point, so a failed reveal must not turn the answer
  // into an error.
  if (!revealed) kLog.warn("diagnostics.reveal_failed", {{"error", revealed.error()}});
  co_return ExportSummary{exported->file_name, exported->size_bytes};
}

}  // namespace qv::app::diagnostics
