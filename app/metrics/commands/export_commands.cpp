// metrics/commands/export_commands.cpp - the CSV export: dialog, streamed request, file.
#include "metrics/commands/export_commands.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "auth/authed_stream.hpp"
#include "metrics/commands/validation_error.hpp"
#include "metrics/services/export_file.hpp"
#include "platform/errors/conversions.hpp"
#include "platform/ui_language.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/i18n/translate.hpp"
#include "qv/log/log.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::metrics {
namespace {

// Exports one CSV dataset to a file the user picks. metrics_export_csv checks the request, asks
// for the destination and times the work, while download pulls the body from the cloud and hands
// each chunk to an ExportFile on the blocking pool. The steps run strictly one after another, and
// the file is committed only after the stream has reported its end. Failures become a few command
// errors, which metrics_export_csv logs by code.
constexpr log::Target kLog{"metrics"};

using metrics_analytics::ExportTarget;
using platform::CommandError;

CommandError write_failed() {
  return CommandError::with_key("EXPORT_WRITE_FAILED", "metrics:export.toast.write_failed");
}
CommandError incomplete() { return CommandError::with_key("EXPORT_INCOMPLETE", "metrics:export.toast.incomplete"); }

// InvalidData means the received content was refused at commit, so the user is told the export is
// incomplete; other kinds count as a failure to write.
CommandError file_failure(const ExportFileError& error) {
  return error.kind == ExportFileError::Kind::InvalidData ? incomplete() : write_failed();
}

std::string export_label(const ExportTarget& target) {
  const std::string dataset(metrics_analytics::export_kind_name(target));
  if (const auto* live = std::get_if<ExportTarget::Live>(&target.value)) return "live-" + live->live_id + "-" + dataset;
  return dataset;
}

// Streams the answer into the chosen file; the saved outcome or the command's error.
boost::asio::awaitable<std::expected<ExportOutcome, CommandError>> download(const ExportTarget& target,
                                                                            std::filesystem::path destination,
                                                                            const ExportContext& context) {
  // The request is opened before the file is created, so a refused or failed request never reaches
  // the disk.
  auto opening = auth::authed_stream_get(context.service.api, context.service.tokens, export_path(target), "text/csv",
                                         context.timeout_ms);
  auto stream = co_await std::move(opening);
  if (!stream) co_return std::unexpected(platform::command_error_from_auth(std::move(stream.error())));

  auto creating = context.runtime->run_blocking([destination] { return ExportFile::create(destination); });
  auto created = co_await std::move(creating);
  if (!created) co_return std::unexpected(write_failed());
  ExportFile file = std::move(*created);

  for (;;) {
    // A chunk has three outcomes: an error ends the export as incomplete, an empty optional marks
    // the normal end of the body, and a value holds bytes to write.
    auto next = stream->next();
    auto chunk = co_await std::move(next);
    if (!chunk) co_return std::unexpected(incomplete());
    if (!chunk->has_value()) break;
    // The job borrows file by reference but owns its bytes. Awaiting it before the next read keeps
    // the chunks in order, holds one chunk at a time here and keeps file alive while the job uses
    // it.
    auto writing =
        context.runtime->run_blocking([&file, bytes = std::move(**chunk)] { return file.write_chunk(bytes); });
    auto written = co_await std::move(writing);
    if (!written) co_return std::unexpected(write_failed());
  }
  // The early returns above skip this commit, so a broken download does not replace the
  // destination.
  auto committing = context.runtime->run_blocking([&file] { return file.commit(); });
  auto committed = co_await std::move(committing);
  if (!committed) co_return std::unexpected(file_failure(committed.error()));
  // Only the last part of the path is reported, not its folder; lossy conversion still gives a
  // name when it is not valid Unicode.
  co_return ExportOutcome{
      .status = "saved", .file_name = text::to_utf8_lossy(destination.filename().native()), .bytes = file.bytes()};
}

}  // namespace

std::string export_path(const ExportTarget& target) {
  const std::string query = "/export.csv?dataset=" + std::string(metrics_analytics::export_kind_name(target));
  if (const auto* live = std::get_if<ExportTarget::Live>(&target.value)) {
    return "/v1/metrics/lives/" + live->live_id + query;
  }
  return "/v1/metrics" + query;
}

// tm counts years from 1900 and months from 0: tm_year 125, tm_mon 0, tm_mday 5 at 09:07:03 gives
// "20250105-090703". The zero padding makes names with the same label sort by time.
std::string export_file_name(const ExportTarget& target, const std::tm& local) {
  return fmt::format("quorvane-{}-{:04}{:02}{:02}-{:02}{:02}{:02}.csv", export_label(target), local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

boost::asio::awaitable<std::expected<ExportOutcome, CommandError>> metrics_export_csv(ExportArgs args,
                                                                                      ExportContext context) {
  const auto target = ExportTarget::from_request(args.request.scope, args.request.dataset, args.request.live_id);
  if (!target) co_return std::unexpected(validation_failed());

  const std::string language = platform::current_ui_language();
  SaveDialogRequest request{
      .title = i18n::translate(language, "metrics:export.dialog.title"),
      .filter_name = i18n::translate(language, "metrics:export.dialog.filter"),
      .extension = "csv",
      .default_name = export_file_name(*target, context.local_time()),
      .start_folder = context.downloads_dir(),
  };
  // A missing Downloads folder is only logged, and the dialog opens without a start folder. The
  // test must stay before the move of request below.
  if (!request.start_folder) kLog.warn("metrics.export.no_downloads_dir");
  auto asking = context.dialog(std::move(request));
  const std::optional<std::filesystem::path> chosen = co_await std::move(asking);
  // An empty or relative path counts as cancelled, so nothing is written relative to the process's
  // working directory.
  if (!chosen || chosen->empty() || !chosen->is_absolute())
    co_return ExportOutcome{.status = "cancelled", .file_name = std::nullopt, .bytes = std::nullopt};

  // Timing starts after the dialog closes, so the user's thinking time is not in elapsed_ms.
  const std::int64_t started_ms = context.clock->mono_ms();
  const std::string dataset(metrics_analytics::export_kind_name(*target));
  // download takes target and context by reference; both live in this coroutine's frame, which
  // waits here until it ends.
  auto downloading = download(*target, *chosen, context);
  auto outcome = co_await std::move(downloading);
  const std::int64_t elapsed_ms = context.clock->mono_ms() - started_ms;
  if (outcome) {
    // bytes can be dereferenced because download sets it on its one success path; keep that when
    // adding another.
    kLog.info("metrics.export.saved", {{"dataset", dataset}, {"bytes", *outcome->bytes}, {"elapsed_ms", elapsed_ms}});
  } else {
    kLog.warn("metrics.export.failed",
              {{"dataset", dataset}, {"code", outcome.error().code}, {"elapsed_ms", elapsed_ms}});
  }
  co_return outcome;
}

}  // namespace qv::app::metrics
