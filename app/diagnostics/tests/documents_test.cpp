// Tests of the six state documents of a bundle.
#include "diagnostics/documents.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::app::diagnostics {
namespace documents_test {
namespace {

// Turns hand-made snapshots into the six documents and compares their exact text. The sample
// leaves the session logged out and the problem list empty, and tests change those parts before
// building. It gives the database figures distinct values, so two swapped fields would show up in
// db.json. The text goes through a path redactor whose folders a test may set, and a lookup by
// name then picks the document to check.
StateSnapshot sample() {
  StateSnapshot snapshot;
  snapshot.system.os_family = "linux";
  snapshot.system.os_name = "Debian GNU/Linux";
  snapshot.system.os_display_version = "12";
  snapshot.system.arch = "x86_64";
  snapshot.settings = {17321, true, {"en", "dark"}};
  snapshot.connectivity.status = {{"state", "online"}, {"since_ms", 1000}, {"attempt", 0}};
  snapshot.database = {"wal", 1, 2, 3, 40960, 10};
  return snapshot;
}

// A missing name is reported with ADD_FAILURE, which works in a function that returns a value, and
// the empty text returned then fails the caller's comparison too.
std::string document(const std::vector<BundleEntry>& entries, const std::string& name) {
  for (const BundleEntry& entry : entries) {
    if (entry.name == name) return entry.content;
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

// Unwraps the result for the tests; after a failed build they get an empty list, so the lookup by
// name reports what is missing.
std::vector<BundleEntry> build(const StateSnapshot& snapshot, const log::UserFolders& folders = {}) {
  auto entries = build_documents(snapshot, log::PathRedactor(folders));
  EXPECT_TRUE(entries.has_value());
  return entries.value_or(std::vector<BundleEntry>{});
}

TEST(Documents, SixEntriesInArchiveOrder) {
  const std::vector<BundleEntry> entries = build(sample());
  std::vector<std::string> names;
  for (const BundleEntry& entry : entries) names.push_back(entry.name);
  // The writer puts documents into the archive in the order it is given them, so this order is
  // also the one users see.
  EXPECT_EQ(names, (std::vector<std::string>{"system.json", "settings.json", "session.json", "connectivity.json",
                                             "problems.json", "db.json"}));
}

TEST(Documents, PrettyTextInDeclaredOrSortedKeyOrder) {
  const std::vector<BundleEntry> entries = build(sample());
  // Settings keep their declared order: sorted keys would put `autostart` before `local_api_port`.
  EXPECT_EQ(document(entries, "settings.json"),
            "{\n  \"local_api_port\": 17321,\n  \"autostart\": true,\n  \"ui_language\": \"en\",\n"
            "  \"ui_theme\": \"dark\"\n}");
  EXPECT_EQ(document(entries, "db.json"),
            "{\n  \"journal_mode\": \"wal\",\n  \"rows\": {\n    \"session\": 1,\n    \"settings\": 2,\n"
            "    \"user_preferences\": 3\n  },\n  \"size_bytes\": 40960,\n  \"user_version\": 10\n}");
  EXPECT_EQ(document(entries, "problems.json"), "{\n  \"problems\": []\n}");
  // These keys are sorted at both levels. The sample sets state, since_ms and attempt in that
  // order, and they come out as attempt, since_ms and state. A missing error is written as null,
  // not left out.
  EXPECT_EQ(document(entries, "connectivity.json"),
            "{\n  \"last_error\": null,\n  \"status\": {\n    \"attempt\": 0,\n    \"since_ms\": 1000,\n"
            "    \"state\": \"online\"\n  }\n}");
  EXPECT_TRUE(document(entries, "system.json").starts_with("{\n  \"os_family\": \"linux\",\n  \"os_name\""));
}

TEST(Documents, SessionDumpFollowsTheSessionState) {
  StateSnapshot snapshot = sample();
  // While logged out the document holds the state alone, without null user fields.
  EXPECT_EQ(document(build(snapshot), "session.json"), "{\n  \"state\": \"logged_out\"\n}");

  snapshot.session.state = SessionState::Authenticated;
  snapshot.session.user = {"u-1", "ana@example.com", {"streamer", "beta"}, false, 1714000000000};
  // Signed in but without a stored expiry, the key is still present and null, and the roles keep
  // their given order.
  EXPECT_EQ(document(build(snapshot), "session.json"),
            "{\n  \"state\": \"authenticated\",\n  \"user_id\": \"u-1\",\n  \"email_masked\": \"a***@example.com\",\n"
            "  \"roles\": [\n    \"streamer\",\n    \"beta\"\n  ],\n  \"must_change_password\": false,\n"
            "  \"logged_in_at_ms\": 1714000000000,\n  \"refresh_expires_at_ms\": null\n}");

  snapshot.session.state = SessionState::PasswordChangeRequired;
  snapshot.session.user.must_change_password = true;
  snapshot.refresh_expires_at_ms = 1716000000000;
  const std::string text = document(build(snapshot), "session.json");
  EXPECT_TRUE(text.starts_with("{\n  \"state\": \"password_change_required\",")) << text;
  // The closing brace in the searched text also proves that the expiry is the last key.
  EXPECT_NE(text.find("\"refresh_expires_at_ms\": 1716000000000\n}"), std::string::npos) << text;
  // The unmasked start of the address must not appear anywhere in the document.
  EXPECT_EQ(text.find("ana@"), std::string::npos);
}

TEST(Documents, ProblemsInListOrderAndConnectivityErrorWithoutUserFolders) {
  StateSnapshot snapshot = sample();
  // The warning stands before the error and stays there, so the list is not regrouped by severity.
  snapshot.problems = {
      {problems::ProblemKind::LocalPortInUse, problems::Severity::Warning, 5, "18000"},
      {problems::ProblemKind::ChromeNotFound, problems::Severity::Error, 7, std::nullopt},
  };
  // The path sits in the middle of a sentence, so the redactor must work on free text and not just
  // on whole paths.
  snapshot.connectivity.last_error = "no se pudo leer /home/ana/.cache/x: timeout";
  const std::vector<BundleEntry> entries = build(snapshot, {"", "/home/ana"});
  EXPECT_EQ(
      document(entries, "problems.json"),
      "{\n  \"problems\": [\n    {\n      \"kind\": \"local_port_in_use\",\n      \"severity\": \"warning\",\n"
      "      \"since_ms\": 5,\n      \"detail\": \"18000\"\n    },\n    {\n      \"kind\": \"chrome_not_found\",\n"
      "      \"severity\": \"error\",\n      \"since_ms\": 7,\n      \"detail\": null\n    }\n  ]\n}");
  EXPECT_NE(document(entries, "connectivity.json").find("\"last_error\": \"no se pudo leer ~/.cache/x: timeout\""),
            std::string::npos);
}

}  // namespace
}  // namespace documents_test
}  // namespace qv::app::diagnostics
