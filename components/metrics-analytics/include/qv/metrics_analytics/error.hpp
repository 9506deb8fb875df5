// qv/metrics_analytics/error.hpp - errors of the metrics argument checks.
//
// Every rejected argument gives the same error; which check refused it is not reported, so the
// UI shows one text for all of them.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::metrics_analytics {

// Values are only ever appended.
enum class Code : std::uint8_t {
  ValidationFailed,
};

// Stable upper-case code: "COMMON_VALIDATION_FAILED".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code = Code::ValidationFailed;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace qv::metrics_analytics
