// qv/log/redacting_recorder.hpp - the fields of one log event as a JSON object, secrets removed.
//
// A field whose name marks a secret is written as "[redacted]" whatever its value; in every other
// text value, the members of JSON it carries whose keys mark a secret get the value "[redacted]"
// (a cloud error's details, src/json_members.hpp) and the user's folders are replaced
// (path_redaction.hpp); numbers, booleans and null are kept, and a non-finite number becomes null.
// A later field replaces an earlier one of the same name. Names are stored as given.
//
// Which names mark a secret: the name is cut into word parts at every ASCII character that is not
// a letter or digit ("-", "_", ".", " "), between a small letter or digit and a capital
// ("accessToken"), before the last capital of a capital run that a small letter follows
// ("APIKey" -> "API", "Key"), and between letters and digits ("password2"); parts are compared in
// ASCII small letters. The name is also cut once more after turning it into small letters, so a
// name in mixed case ("pAsSwOrD") is matched as well. A name is secret when
//   - a part is, or ends with, "password", "secret", "token", "cookie", "authorization" or "apikey"
//     ("DB_PASSWORD", "newPassword", "refresh_token", "accesstoken", "set-cookie", "x-api-key"),
//     or is the plural "passwords", "secrets" or "cookies";
//   - a part is "auth" ("x-origin-auth", "auth_header"); or
//   - a part after the first is "key" ("api_key", "private_key", "x-api-key").
// Not secret: "tokens" and "max_chunk_tokens" (counts of text tokens), "secretary", "tokenizer",
// "key" alone and names led by "key" that describe one ("key_prefix", "key_sha256"), "keys_count",
// "keyring", "hotkey", "oauth".
//
// Lives on: the thread that builds one log line; `is_sensitive_field_name` on any thread.
#pragma once

#include <string_view>

#include "qv/json/value.hpp"
#include "qv/log/log.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::log {

inline constexpr std::string_view kRedacted = "[redacted]";

[[nodiscard]] bool is_sensitive_field_name(std::string_view name);

class RedactingRecorder {
 public:
  // `paths` must outlive the recorder.
  explicit RedactingRecorder(const PathRedactor& paths);

  void record(std::string_view name, const FieldValue& value);

  [[nodiscard]] const json::Value& fields() const { return fields_; }
  [[nodiscard]] json::Value take() { return std::move(fields_); }

 private:
  const PathRedactor* paths_;
  json::Value fields_ = json::Value::object();
};

}  // namespace qv::log
