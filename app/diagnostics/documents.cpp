// diagnostics/documents.cpp - the state documents as pretty JSON text.
#include "diagnostics/documents.hpp"

#include <exception>

#include "diagnostics/mask_email.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::diagnostics {
namespace {

// Renders a state snapshot as named JSON texts. Each builder turns one group of facts into a JSON
// value, pretty turns that value into text or an error, and build_documents pairs the texts with
// their file names. E-mail masking and folder redaction happen inside the builders, before any
// text exists. Nothing is kept between calls.
template <class Json>
std::expected<std::string, platform::PlatformError> pretty(const Json& value) {
  try {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& error) {
    return std::unexpected(platform::PlatformError::invalid(error.what()));
  }
}

// The switch has no default label, so compilers can warn when an enumerator is added without a
// name here.
std::string_view state_name(SessionState state) {
  switch (state) {
    case SessionState::LoggedOut:
      return "logged_out";
    case SessionState::Authenticated:
      return "authenticated";
    case SessionState::PasswordChangeRequired:
      return "password_change_required";
  }
  // Reached only by a value outside the enumerators above.
  return "logged_out";
}

// The ordered value keeps members in insertion order, so reordering these assignments changes the
// exported text.
json::OrderedValue settings_document(const SettingsFacts& settings) {
  json::OrderedValue out = json::OrderedValue::object();
  out["local_api_port"] = settings.local_api_port;
  out["autostart"] = settings.autostart;
  out["ui_language"] = settings.preferences.language;
  out["ui_theme"] = settings.preferences.theme;
  return out;
}

json::OrderedValue session_document(const SessionFacts& session, std::optional<std::int64_t> refresh_expires_at_ms) {
  json::OrderedValue out = json::OrderedValue::object();
  out["state"] = state_name(session.state);
  // A logged-out document holds the state alone; user facts and the refresh expiry stay out even
  // if the snapshot carries them.
  if (session.state == SessionState::LoggedOut) return out;
  out["user_id"] = session.user.user_id;
  out["email_masked"] = mask_email(session.user.email);
  out["roles"] = session.user.roles;
  out["must_change_password"] = session.user.must_change_password;
  out["logged_in_at_ms"] = session.user.logged_in_at_ms;
  // An absent expiry is written as null, so the key is present for every logged-in session.
  out["refresh_expires_at_ms"] = json::write(refresh_expires_at_ms);
  return out;
}

json::Value connectivity_document(const ConnectivityFacts& connectivity, const log::PathRedactor& paths) {
  json::Value out = json::Value::object();
  // Both branches are spelled as json::Value because the conditional needs one common type; the
  // default-constructed one is null.
  out["last_error"] = connectivity.last_error ? json::Value(paths.apply(*connectivity.last_error)) : json::Value();
  out["status"] = connectivity.status;
  return out;
}

json::Value database_document(const DatabaseFacts& database) {
  json::Value out = json::Value::object();
  out["journal_mode"] = database.journal_mode;
  // A braced list of pairs that each start with a string becomes a nested object, not an array.
  out["rows"] = {{"session", database.session_rows},
                 {"settings", database.settings_rows},
                 {"user_preferences", database.user_preferences_rows}};
  out["size_bytes"] = database.size_bytes;
  out["user_version"] = database.user_version;
  return out;
}

}  // namespace

std::expected<std::string, platform::PlatformError> pretty_json(const json::OrderedValue& value) {
  return pretty(value);
}

std::expected<std::string, platform::PlatformError> pretty_json(const json::Value& value) { return pretty(value); }

std::expected<std::vector<BundleEntry>, platform::PlatformError> build_documents(const StateSnapshot& snapshot,
                                                                                 const log::PathRedactor& paths) {
  // All six texts are rendered before any is checked. The order here is both the order of the
  // entries and the order in which a failure is looked for.
  const std::vector<std::pair<const char*, std::expected<std::string, platform::PlatformError>>> texts = {
      {"system.json", pretty_json(json::write(snapshot.system))},
      {"settings.json", pretty_json(settings_document(snapshot.settings))},
      {"session.json", pretty_json(session_document(snapshot.session, snapshot.refresh_expires_at_ms))},
      {"connectivity.json", pretty_json(connectivity_document(snapshot.connectivity, paths))},
      {"problems.json", pretty_json(json::write(problems::ProblemList{snapshot.problems}))},
      {"db.json", pretty_json(database_document(snapshot.database))},
  };
  std::vector<BundleEntry> entries;
  for (const auto& [name, text] : texts) {
    // One failed document fails the whole call, and the entries gathered so far are dropped.
    if (!text) return std::unexpected(text.error());
    entries.push_back({name, *text});
  }
  return entries;
}

}  // namespace qv::app::diagnostics
