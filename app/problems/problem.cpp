// problems/problem.cpp - severities and names of the problem kinds.
#include "problems/problem.hpp"

namespace qv::app::problems {

// Maps each problem kind to its severity, its wire name and its log name. The wire name is looked
// up in the kind's json_shape table, so it matches the JSON form, while the other two come from
// switches that need a new case for each added kind.
Severity severity_of(ProblemKind kind) noexcept {
  switch (kind) {
    case ProblemKind::SessionExpired:
    case ProblemKind::StorageError:
    case ProblemKind::UnsupportedOs: return Severity::Error;
    case ProblemKind::ApiUnreachable:
    case ProblemKind::EmailNotVerified:
    case ProblemKind::KeyringUnavailable:
    case ProblemKind::LocalPortInUse:
    case ProblemKind::ChromeNotFound:
    case ProblemKind::SyncBatchRejected: return Severity::Warning;
  }
  // Reached just for a value outside the listed enumerators, which then counts as a warning.
  return Severity::Warning;
}

std::string_view wire_name(ProblemKind kind) noexcept {
  for (const auto& item : json_shape(std::type_identity<ProblemKind>{}).items) {
    if (item.value == kind) return item.text;
  }
  // A kind absent from the table yields empty text instead of failing, as the function is
  // noexcept.
  return "";
}

std::string_view variant_name(ProblemKind kind) noexcept {
  switch (kind) {
    case ProblemKind::ApiUnreachable: return "ApiUnreachable";
    case ProblemKind::SessionExpired: return "SessionExpired";
    case ProblemKind::EmailNotVerified: return "EmailNotVerified";
    case ProblemKind::KeyringUnavailable: return "KeyringUnavailable";
    case ProblemKind::StorageError: return "StorageError";
    case ProblemKind::LocalPortInUse: return "LocalPortInUse";
    case ProblemKind::ChromeNotFound: return "ChromeNotFound";
    case ProblemKind::UnsupportedOs: return "UnsupportedOs";
    case ProblemKind::SyncBatchRejected: return "SyncBatchRejected";
  }
  return "";
}

}  // namespace qv::app::problems
