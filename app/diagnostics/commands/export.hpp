// diagnostics/commands/export.hpp - the command `diagnostics_export`.
//
// No arguments. Writes a diagnostics bundle (collect.hpp) into the user's "Downloads" folder,
// creating it when missing, asks the file manager to show the archive and answers
// {"file_name", "size_bytes"}. A failure to show the file is only logged, as the warning
// "diagnostics.reveal_failed" {error}. Every failure of the export itself (no home folder
// included) answers "COMMON_INTERNAL" after logging "ipc.internal_error" with its text.
//
// Lives on: the awaiting task; `context` and the ports must outlive the awaitable.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>

#include "diagnostics/collect.hpp"
#include "diagnostics/shell_ports.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::diagnostics {

struct ExportSummary {
  std::string file_name;
  std::uint64_t size_bytes = 0;

  friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

constexpr auto json_shape(std::type_identity<ExportSummary>) {
  return json::record<ExportSummary>("ExportSummary", json::field("file_name", &ExportSummary::file_name),
                                     json::field("size_bytes", &ExportSummary::size_bytes));
}

[[nodiscard]] boost::asio::awaitable<std::expected<ExportSummary, platform::CommandError>> diagnostics_export(
    const DiagnosticsContext& context, DownloadsFolder& downloads, FileOpener& opener);

}  // namespace qv::app::diagnostics
