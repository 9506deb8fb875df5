// voice/commands/models.hpp - the model and language commands: download, status, delete, cancel.
//
// `voice_models_download` and `voice_language_download` are one operation: the pack of a
// language at the asked quality (the runtime's quality when none), then one "voice://status" and
// the language's status. `voice_language_delete` evicts the language's engines, stops its
// download (waiting up to 10 s), removes the files no other language's pack names and answers
// the bytes it removed; `voice_language_cancel` only raises the download's flag.
//
// Lives on: the blocking pool (a download also runs each file on a "voice-download" thread).
// Errors: qv::voice_core::VoiceError (Download "<code> ya se está descargando", "la descarga de
// <code> no se detuvo"; the pack's, the file download's and the removal's errors).
#pragma once

#include <expected>
#include <optional>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

inline constexpr std::int64_t kDeleteWaitMs = 10'000;
inline constexpr std::int64_t kDeletePollMs = 20;

struct LanguageDownloadArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::optional<voice_core::Quality> quality;
};
constexpr auto json_shape(std::type_identity<LanguageDownloadArgs>) {
  return json::record<LanguageDownloadArgs>("LanguageDownloadArgs", json::field("lang", &LanguageDownloadArgs::lang),
                                            json::field("quality", &LanguageDownloadArgs::quality));
}

struct LanguageArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
};
constexpr auto json_shape(std::type_identity<LanguageArgs>) {
  return json::record<LanguageArgs>("LanguageArgs", json::field("lang", &LanguageArgs::lang));
}

[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_language_download(
    const voice_runtime::VoiceRuntime& runtime, const LanguageDownloadArgs& args);
// {"languages", "asr", "catalog"}.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_models_status(
    const voice_runtime::VoiceRuntime& runtime);
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_languages(
    const voice_runtime::VoiceRuntime& runtime);
// {"freed_bytes": n}.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_language_delete(
    const voice_runtime::VoiceRuntime& runtime, const LanguageArgs& args);
// {"cancelled": whether a download of the language was running}.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> voice_language_cancel(
    const voice_runtime::VoiceRuntime& runtime, const LanguageArgs& args);

}  // namespace qv::app::voice
