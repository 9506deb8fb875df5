// metrics/commands/export_commands.hpp - `metrics_export_csv`: one of the cloud's CSV datasets
// saved where the user chooses.
//
// The request is checked first ("COMMON_VALIDATION_FAILED": no dialog, no request, no log). The
// save dialog proposes "quorvane-<label>-YYYYMMDD-HHMMSS.csv" (local time; the label is the
// dataset, or "live-<id>-<dataset>") in the Downloads folder; a dismissed dialog answers
// {"status":"cancelled"} and nothing else happens. Then one streamed GET ("Accept: text/csv", a
// time limit for the whole exchange, one renewal after an expired token; only 200 succeeds), and
// the body goes chunk by chunk, in order, into the export's own temporary file on the blocking
// pool (services/export_file.hpp), which replaces the destination only once it is complete, began
// with the byte order mark and is on disk. The outcome is logged as "metrics.export.saved"
// {dataset, bytes, elapsed_ms} or "metrics.export.failed" {dataset, code, elapsed_ms}.
//
// Lives on: the calling task; the file work runs on the runtime's blocking pool.
// Errors: CommandError "COMMON_VALIDATION_FAILED"; "EXPORT_WRITE_FAILED" with
// "metrics:export.toast.write_failed"; "EXPORT_INCOMPLETE" with "metrics:export.toast.incomplete";
// the request's errors through `command_error_from_auth`.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "auth/auth_service.hpp"
#include "metrics/repositories/save_dialog.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/metrics_analytics/validate.hpp"

namespace qv::async {
class Clock;
class Runtime;
}  // namespace qv::async

namespace qv::app::metrics {

inline constexpr std::int64_t kExportTimeoutMs = 100'000;

struct ExportRequest {
  std::string scope;
  std::string dataset;
  std::optional<std::string> live_id;
};

constexpr auto json_shape(std::type_identity<ExportRequest>) {
  return json::record<ExportRequest>("ExportRequest", json::field("scope", &ExportRequest::scope),
                                     json::field("dataset", &ExportRequest::dataset),
                                     json::field("live_id", &ExportRequest::live_id));
}

struct ExportArgs {
  ExportRequest request;
};

constexpr auto json_shape(std::type_identity<ExportArgs>) {
  return json::record<ExportArgs>("ExportArgs", json::field("request", &ExportArgs::request));
}

// {"status":"saved","file_name":...,"bytes":...} or {"status":"cancelled"}.
struct ExportOutcome {
  std::string status;
  std::optional<std::string> file_name;
  std::optional<std::uint64_t> bytes;

  friend bool operator==(const ExportOutcome&, const ExportOutcome&) = default;
};

constexpr auto json_shape(std::type_identity<ExportOutcome>) {
  return json::record<ExportOutcome>("ExportOutcome", json::field("status", &ExportOutcome::status),
                                     json::field("file_name", &ExportOutcome::file_name, json::kOmitIfNone),
                                     json::field("bytes", &ExportOutcome::bytes, json::kOmitIfNone));
}

struct ExportContext {
  auth::AuthService service;
  SaveDialog dialog;
  std::function<std::optional<std::filesystem::path>()> downloads_dir;  // none: not found
  std::function<std::tm()> local_time;                                  // now, in the system's time zone
  async::Runtime* runtime = nullptr;                                    // its blocking pool writes the file
  const async::Clock* clock = nullptr;                                  // monotonic time of the log events
  std::int64_t timeout_ms = kExportTimeoutMs;
};

// "/v1/metrics/export.csv?dataset=<d>" or "/v1/metrics/lives/<id>/export.csv?dataset=<d>".
[[nodiscard]] std::string export_path(const metrics_analytics::ExportTarget& target);

// "quorvane-<label>-YYYYMMDD-HHMMSS.csv".
[[nodiscard]] std::string export_file_name(const metrics_analytics::ExportTarget& target, const std::tm& local);

[[nodiscard]] boost::asio::awaitable<std::expected<ExportOutcome, platform::CommandError>> metrics_export_csv(
    ExportArgs args, ExportContext context);

}  // namespace qv::app::metrics
