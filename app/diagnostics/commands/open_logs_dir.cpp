// diagnostics/commands/open_logs_dir.cpp - the logs folder in the file manager.
#include "diagnostics/commands/open_logs_dir.hpp"

#include "qv/log/log.hpp"

namespace qv::app::diagnostics {
namespace {

// Hands the logs folder to the opener and turns a refusal into a warning plus a command error that
// the screen can explain.
constexpr log::Target kLog{"diagnostics"};

}  // namespace

std::expected<json::Value, platform::CommandError> diagnostics_open_logs_dir(const std::filesystem::path& app_dir,
                                                                             FileOpener& opener) {
  const std::filesystem::path logs = app_dir / "logs";
  std::expected<void, std::string> opened = opener.open_path(logs);
  if (!opened) {
    kLog.warn("diagnostics.open_logs_failed", {{"error", opened.error()}});
    // The opener's own text goes only to the log; the answer carries a specific key and the
    // unredacted path, so the user can go there by hand.
    return std::unexpected(platform::CommandError::with_fields(
        platform::CommandError::with_key("COMMON_INTERNAL", "agent:diagnostics.open_logs_failed"),
        {{"path", "open_failed", logs.string()}}));
  }
  return json::Value();
}

}  // namespace qv::app::diagnostics
