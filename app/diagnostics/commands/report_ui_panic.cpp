// diagnostics/commands/report_ui_panic.cpp - a UI crash report into the log, cut to size.
#include "diagnostics/commands/report_ui_panic.hpp"

#include "qv/log/log.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::diagnostics {
namespace {

constexpr log::Target kLog{"diagnostics"};

}  // namespace

std::expected<json::Value, platform::CommandError> diagnostics_report_ui_panic(const UiPanicArgs& args) {
  kLog.error("ui.panic", {{"detail", text::truncate_scalars(args.message, kPanicDetailChars)},
                          {"location", text::truncate_scalars(args.location, kPanicLocationChars)}});
  return json::Value();
}

}  // namespace qv::app::diagnostics
