// metrics/commands/validation_error.hpp - the one error of a rejected metrics argument.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>

#include "platform/errors/command_error.hpp"
#include "qv/metrics_analytics/error.hpp"

namespace qv::app::metrics {

// "COMMON_VALIDATION_FAILED" with the key "errors:COMMON_VALIDATION_FAILED", nothing else.
[[nodiscard]] inline platform::CommandError validation_failed() {
  return platform::CommandError::from_code(
      std::string(metrics_analytics::code_name(metrics_analytics::Code::ValidationFailed)));
}

}  // namespace qv::app::metrics
