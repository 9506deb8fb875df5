// qv/voice_core/voice_id.hpp - voice identifiers and built-in voice ids.
//
// A voice id is 1 to 96 bytes of ASCII letters, digits and "-.:_", not starting with '.'.
// Built-in voices are "builtin:<lang>:<name>"; cloned voices have no colon (their folder name).
// Lives on: any thread (plain values).
// Errors: qv::voice_core::VoiceError (InvalidInput).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::voice_core {

class VoiceId {
 public:
  // The text unchanged as a checked id, or InvalidInput "voice_id inválido: \"...\"".
  [[nodiscard]] static std::expected<VoiceId, VoiceError> parse(std::string_view text);

  [[nodiscard]] const std::string& str() const { return value_; }
  friend bool operator==(const VoiceId&, const VoiceId&) = default;

 private:
  explicit VoiceId(std::string value) : value_(std::move(value)) {}
  std::string value_;
};

// A valid id without any colon: the test for ids that name a folder.
[[nodiscard]] bool is_valid_voice_id(std::string_view text);

// "builtin:" + code + ":" + name.
[[nodiscard]] std::string builtin_voice_id(Lang lang, std::string_view name);

// "builtin:<tag>:<name>" with a tag accepted by parse_lang and a non-empty name.
[[nodiscard]] std::optional<std::pair<Lang, std::string>> parse_builtin_voice_id(std::string_view text);

// "my_voice__two" -> "My Voice Two": pieces split at '_', first character upper-cased.
[[nodiscard]] std::string voice_display_name(std::string_view name);

}  // namespace qv::voice_core
