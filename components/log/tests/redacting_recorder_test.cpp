// Tests of secret redaction: which field names count as secret, and what the recorder writes.
#include "qv/log/redacting_recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::log {
namespace redacting_recorder_test {
namespace {

// Fixes which field names count as secret and what the recorder then writes. Two tests give the
// name check lists of names to accept and to refuse; the others record fields and compare the
// resulting JSON. A secret name replaces the whole value, while other texts are still searched for
// secret JSON members and for the user's folders.
TEST(SensitiveFieldNames, SecretBearingNamesAreRecognised) {
  const char* const secret[] = {
      // The long-standing list, in any ASCII case.
      "authorization", "Authorization", "password", "token", "refresh_token", "api_key", "secret", "cookie",
      "x-origin-auth", "X-Origin-Auth", "db_password", "DB_PASSWORD", "session_token", "my_secret",
      // camelCase and joined forms.
      "currentPassword", "newPassword", "accessToken", "refreshToken", "apiKey", "APIKey", "XApiKey", "apikey",
      "accesstoken", "clientSecret", "accessTOKEN", "password2", "passwordHash",
      // Names ending in "_key" and header names.
      "private_key", "installation_key", "user_key", "x-api-key", "X-Api-Key", "set-cookie", "Set-Cookie",
      "Proxy-Authorization", "auth", "auth_header", "basic.auth", "has_session_cookie", "api_key_header", "passwords",
      "secrets", "cookies", "oauth_token",
      // Mixed case is matched in small letters.
      "pAsSwOrD", "PassWord", "rEfReSh_ToKeN", "SeCrEt", "cOoKiE", "AUTHorization"};
  for (const char* name : secret) EXPECT_TRUE(is_sensitive_field_name(name)) << name;
}

// These guard against matching by substring: "monkey" holds "key" and "secretary" holds "secret",
// yet both are kept. Plurals differ by word: "tokens" is a count and stays readable, while
// "passwords", "secrets" and "cookies" are secret.
TEST(SensitiveFieldNames, OrdinaryNamesAreKept) {
  const char* const ordinary[] = {
      // Counts and words that only look like a secret.
      "tokens", "max_chunk_tokens", "secretary", "tokenizer", "author", "authenticated", "oauth",
      // "key" alone or leading a description of a key, and words holding "key".
      "key", "keys", "keys_count", "key_prefix", "key_sha256", "keyring", "keyboard", "hotkey", "monkey",
      // Everyday fields.
      "path", "error", "user_id", "kind", "session_id", "msg", "", "_", "contraseña_len"};
  for (const char* name : ordinary) EXPECT_FALSE(is_sensitive_field_name(name)) << name;
}

// One secret name is tried with each kind of value (text, integer, bool, null, double), since
// redaction must not depend on the type. "tokens" and "secretary" are the counterexamples; the
// latter is kept but still has its folder shortened to "~".
TEST(RedactingRecorder, SecretsBecomeRedactedWhateverTheirValue) {
  const PathRedactor paths(UserFolders{"", "/home/ana"});
  RedactingRecorder recorder(paths);
  recorder.record("Authorization", "Bearer eyJhbGciOi");
  recorder.record("refresh_token", std::int64_t{42});
  recorder.record("my_secret", true);
  recorder.record("newPassword", nullptr);
  recorder.record("x-api-key", 0.25);
  recorder.record("tokens", std::uint64_t{512});
  recorder.record("secretary", "/home/ana/notas.txt");
  EXPECT_EQ(json::to_text(recorder.fields()),
            R"({"Authorization":"[redacted]","my_secret":"[redacted]","newPassword":"[redacted]",)"
            R"("refresh_token":"[redacted]","secretary":"~/notas.txt","tokens":512,"x-api-key":"[redacted]"})");
}

// The text is edited in place and not parsed and written again, so the space before a colon and
// the prose around the JSON survive. A secret member loses its whole value, nested objects
// included, even when a string inside holds "}". An unterminated value is redacted to the end of
// the text and gets a closing quote, but no brace is added. A quoted "password" with no colon
// after it is not a member and stays.
TEST(RedactingRecorder, SecretMembersOfJsonInsideTextsAreRedacted) {
  struct Case {
    std::string text;
    std::string written;
  };
  // With 100,000 nested arrays, skipping the value by one recursive call per level could exhaust
  // the stack.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::vector<Case> cases = {
      {R"({"password":"hunter2","user":"ana"})", R"({"password":"[redacted]","user":"ana"})"},
      {R"({"pAsSwOrD" : "hunter2"})", R"({"pAsSwOrD" : "[redacted]"})"},
      {R"({"fields":[{"field":"email"}],"refresh_token":{"value":"r1","n":[1,{"x":"}"}]},"n":1})",
       R"({"fields":[{"field":"email"}],"refresh_token":"[redacted]","n":1})"},
      {R"({"outer":{"inner":{"apiKey":12345,"ok":true}}})", R"({"outer":{"inner":{"apiKey":"[redacted]","ok":true}}})"},
      {R"(Api {status: 400, code: "X", details: {"secret":"s\"q","token":null}, retry_after_ms: null})",
       R"(Api {status: 400, code: "X", details: {"secret":"[redacted]","token":"[redacted]"}, retry_after_ms: null})"},
      {R"({"note":"password: not a key","tokens":3})", R"({"note":"password: not a key","tokens":3})"},
      {R"({"cookie":"unterminated)", R"({"cookie":"[redacted]")"},
      {R"(sin JSON: "password")", R"(sin JSON: "password")"},
      {R"({"token":)" + deep + "}", R"({"token":"[redacted]"})"},
  };
  const PathRedactor paths(UserFolders{"", "/home/ana"});
  for (const Case& c : cases) {
    RedactingRecorder recorder(paths);
    recorder.record("details", c.text);
    // Only the first 80 bytes are printed on failure, as the nested case is over 200,000 bytes
    // long.
    EXPECT_EQ(recorder.fields()["details"].get<std::string>(), c.written) << c.text.substr(0, 80);
  }
}

TEST(RedactingRecorder, ValuesKeepTheirKindAndALaterFieldWins) {
  const PathRedactor paths(UserFolders{"", "/home/ana"});
  RedactingRecorder recorder(paths);
  recorder.record("n", std::int64_t{-7});
  // This is the largest std::uint64_t. Together with -7 above it shows that signed and unsigned
  // values keep separate kinds, as no single 64-bit integer type holds both.
  recorder.record("u", std::uint64_t{18446744073709551615u});
  recorder.record("f", 1.5);
  recorder.record("inf", HUGE_VAL);
  recorder.record("b", false);
  recorder.record("z", nullptr);
  recorder.record("path", "/home/ana/a");
  // Same name as the line before: only "~/b" remains in the output.
  recorder.record("path", "/home/ana/b");
  EXPECT_EQ(json::to_text(recorder.take()),
            R"({"b":false,"f":1.5,"inf":null,"n":-7,"path":"~/b","u":18446744073709551615,"z":null})");
}

}  // namespace
}  // namespace redacting_recorder_test
}  // namespace qv::log
