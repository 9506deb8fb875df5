// diagnostics/documents.hpp - the six state documents of a diagnostics bundle.
//
// Every document is pretty-printed JSON: one member or element per line, two spaces per level,
// ": " between key and value, "[]" for an empty array, no line break at the end.
//   system.json        the SystemInfo, keys in declared order
//   settings.json      local_api_port, autostart, ui_language, ui_theme (in that order)
//   session.json       {"state": "logged_out"}, or state ("authenticated" or
//                      "password_change_required"), user_id, email_masked, roles,
//                      must_change_password, logged_in_at_ms, refresh_expires_at_ms (null without
//                      a stored row), in that order
//   connectivity.json  last_error (user folders replaced, or null) and status, keys sorted
//   problems.json      {"problems": [{kind, severity, since_ms, detail}, ...]} in list order
//   db.json            journal_mode, rows {session, settings, user_preferences}, size_bytes,
//                      user_version, keys sorted
//
// Lives on: any thread (pure functions).
// Errors: platform::PlatformError (Invalid) when a value cannot be written as JSON text. Invalid
// UTF-8 in a text is written as U+FFFD rather than failing the export.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/bundle_entry.hpp"
#include "diagnostics/state_sources.hpp"
#include "diagnostics/system_info.hpp"
#include "platform/errors/platform_error.hpp"
#include "problems/problem.hpp"
#include "qv/json/value.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::diagnostics {

struct SettingsFacts {
  std::uint16_t local_api_port = 0;
  bool autostart = false;
  PreferencesFacts preferences;
};

struct DatabaseFacts {
  std::string journal_mode;
  std::int64_t session_rows = 0;
  std::int64_t settings_rows = 0;
  std::int64_t user_preferences_rows = 0;
  std::uint64_t size_bytes = 0;
  std::int64_t user_version = 0;
};

// Everything the documents describe, taken once at the start of an export.
struct StateSnapshot {
  SystemInfo system;
  SettingsFacts settings;
  SessionFacts session;
  std::optional<std::int64_t> refresh_expires_at_ms;
  ConnectivityFacts connectivity;
  std::vector<problems::Problem> problems;
  DatabaseFacts database;
};

// The pretty text of a value.
[[nodiscard]] std::expected<std::string, platform::PlatformError> pretty_json(const json::OrderedValue& value);
[[nodiscard]] std::expected<std::string, platform::PlatformError> pretty_json(const json::Value& value);

// The six documents in archive order; `paths` replaces the user's folders in the connectivity error.
[[nodiscard]] std::expected<std::vector<BundleEntry>, platform::PlatformError> build_documents(
    const StateSnapshot& snapshot, const log::PathRedactor& paths);

}  // namespace qv::app::diagnostics
