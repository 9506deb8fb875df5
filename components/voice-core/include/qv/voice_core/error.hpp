// qv/voice_core/error.hpp - the error value of every voice component.
//
// A `VoiceError` is a code (stable upper-case name, compared by callers outside the voice parts)
// plus what the variant carries: one text, a list of texts (ConsentRejected) or nothing. Its
// display text is Spanish. Codes are only ever appended. An error may also carry its cause: what
// the failure beneath it (a cloud call's) tells the user, as a code and its translation key, so
// the UI shows that text and never the detail meant for the log.
// Lives on: any thread (plain value).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::voice_core {

enum class Code : unsigned char {
  ModelMissing = 0,
  ModelCorrupt = 1,
  EngineInit = 2,
  Synthesis = 3,
  Asr = 4,
  AudioDevice = 5,
  MicPermission = 6,
  ConsentRejected = 7,
  ConsentExpired = 8,
  InvalidInput = 9,
  Io = 10,
  Download = 11,
  Cancelled = 12,
  SoundNotFound = 13,
  SoundTooLarge = 14,
  SoundUnsupported = 15,
  SoundDecode = 16,
};

// "VOICE_MODEL_MISSING" ... "VOICE_SOUND_DECODE".
[[nodiscard]] std::string_view code_name(Code code);

// Text quoted in double quotes with '"', '\\' and control characters escaped.
[[nodiscard]] std::string quote_text(std::string_view text);

// "COMMON_NOT_FOUND" with "errors:COMMON_NOT_FOUND", "NETWORK" with "common:toast.offline".
struct ErrorCause {
  std::string code;
  std::string i18n_key;

  friend bool operator==(const ErrorCause&, const ErrorCause&) = default;
};

class VoiceError {
 public:
  // A variant that carries one text (its detail) or nothing (detail ignored).
  explicit VoiceError(Code code, std::string detail = {});

  // ConsentRejected with the refused items.
  [[nodiscard]] static VoiceError consent_rejected(std::vector<std::string> reasons);

  // Io from a file-system error; "not found" errors carry "no encontrado: " before the system text.
  [[nodiscard]] static VoiceError from_io(const std::error_code& error);

  [[nodiscard]] Code code() const { return code_; }
  [[nodiscard]] std::string_view code_name() const { return voice_core::code_name(code_); }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] const std::vector<std::string>& items() const { return items_; }
  [[nodiscard]] const std::optional<ErrorCause>& cause() const { return cause_; }

  // The same error with its cause.
  [[nodiscard]] VoiceError with_cause(ErrorCause cause) &&;

  // The Spanish display text ("falta el modelo x", "cancelado", ...).
  [[nodiscard]] std::string display() const;

  friend bool operator==(const VoiceError&, const VoiceError&) = default;

 private:
  Code code_;
  std::string detail_;
  std::vector<std::string> items_;
  std::optional<ErrorCause> cause_;
};

}  // namespace qv::voice_core
