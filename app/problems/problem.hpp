// problems/problem.hpp - the kinds of problem the user is shown, and one active problem.
//
// A kind fixes its severity. A problem's JSON form is {"kind", "severity", "since_ms", "detail"}
// with "detail" null when the raiser gave none; kinds and severities travel as their wire names
// ("api_unreachable", "warning").
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::problems {

// Values are only ever appended.
enum class ProblemKind : std::uint8_t {
  ApiUnreachable,
  SessionExpired,
  EmailNotVerified,
  KeyringUnavailable,
  StorageError,
  LocalPortInUse,
  ChromeNotFound,
  UnsupportedOs,
  SyncBatchRejected,
};

enum class Severity : std::uint8_t { Warning, Error };

[[nodiscard]] Severity severity_of(ProblemKind kind) noexcept;
// "api_unreachable", ...
[[nodiscard]] std::string_view wire_name(ProblemKind kind) noexcept;
// "ApiUnreachable", ...: the name written into log events.
[[nodiscard]] std::string_view variant_name(ProblemKind kind) noexcept;

constexpr auto json_shape(std::type_identity<ProblemKind>) {
  return json::enumeration<ProblemKind>({
      {"api_unreachable", ProblemKind::ApiUnreachable},
      {"session_expired", ProblemKind::SessionExpired},
      {"email_not_verified", ProblemKind::EmailNotVerified},
      {"keyring_unavailable", ProblemKind::KeyringUnavailable},
      {"storage_error", ProblemKind::StorageError},
      {"local_port_in_use", ProblemKind::LocalPortInUse},
      {"chrome_not_found", ProblemKind::ChromeNotFound},
      {"unsupported_os", ProblemKind::UnsupportedOs},
      {"sync_batch_rejected", ProblemKind::SyncBatchRejected},
  });
}

constexpr auto json_shape(std::type_identity<Severity>) {
  return json::enumeration<Severity>({{"warning", Severity::Warning}, {"error", Severity::Error}});
}

struct Problem {
  ProblemKind kind = ProblemKind::ApiUnreachable;
  Severity severity = Severity::Warning;
  std::int64_t since_ms = 0;  // when first raised, Unix milliseconds
  std::optional<std::string> detail;

  friend bool operator==(const Problem&, const Problem&) = default;
};

constexpr auto json_shape(std::type_identity<Problem>) {
  return json::record<Problem>("Problem", json::field("kind", &Problem::kind),
                               json::field("severity", &Problem::severity), json::field("since_ms", &Problem::since_ms),
                               json::field("detail", &Problem::detail));
}

// The list as the UI receives it: {"problems": [...]}.
struct ProblemList {
  std::vector<Problem> problems;
};

constexpr auto json_shape(std::type_identity<ProblemList>) {
  return json::record<ProblemList>("ProblemList", json::field("problems", &ProblemList::problems));
}

}  // namespace qv::app::problems
