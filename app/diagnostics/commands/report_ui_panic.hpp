// diagnostics/commands/report_ui_panic.hpp - the command `diagnostics_report_ui_panic`.
//
// Arguments `message` and `location` (both texts, required). Logs the error event "ui.panic"
// with `detail` = the first 2000 characters of the message and `location` = the first 300 of the
// location (characters are Unicode scalars; a character is never cut in half) and answers null.
// Nothing else happens. Never fails once its arguments are decoded.
//
// Lives on: any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <type_traits>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::diagnostics {

inline constexpr std::size_t kPanicDetailChars = 2000;
inline constexpr std::size_t kPanicLocationChars = 300;

struct UiPanicArgs {
  std::string message;
  std::string location;
};

constexpr auto json_shape(std::type_identity<UiPanicArgs>) {
  return json::record<UiPanicArgs>("UiPanicArgs", json::field("message", &UiPanicArgs::message),
                                   json::field("location", &UiPanicArgs::location));
}

[[nodiscard]] std::expected<json::Value, platform::CommandError> diagnostics_report_ui_panic(const UiPanicArgs& args);

}  // namespace qv::app::diagnostics
